#!/usr/bin/env bash
# Runs the README's test command the way a newcomer would: in a brand-new
# minimal Debian 12 made with debootstrap, as root, on a fresh clone of this
# repository's committed HEAD. It catches what a developer's machine has by
# chance (a package the set-up script forgot, a file outside the repository).
#
#   sudo bash scripts/fresh_check.sh [--keep]
#
# The Debian mirror is the one this machine's apt already uses. The new system
# lives under a temporary folder (LUMIVEX_FRESH_DIR overrides the parent) and is
# removed afterwards unless --keep is given. Prints the run's last lines and
# exits with the test command's exit code.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$(pwd)

keep=0
[ "${1:-}" = "--keep" ] && keep=1

if [ "$(id -u)" -ne 0 ]; then
  echo "fresh_check.sh must run as root (debootstrap, chroot and mounts)." >&2
  exit 2
fi
for tool in debootstrap git findmnt; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "fresh_check.sh needs $tool (apt-get install debootstrap git util-linux)." >&2
    exit 2
  fi
done

# The first Debian (not security) archive that apt is configured with, from
# either the deb822 .sources files or one-line .list files.
mirror() {
  local f
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    awk '
      /^[[:space:]]*$/ { if (uri != "" && suites ~ /(^| )bookworm( |$)/) { print uri; exit } uri = ""; suites = ""; next }
      /^URIs:/ { uri = $2 }
      /^Suites:/ { $1 = ""; suites = $0 " " }
      END { if (uri != "" && suites ~ /(^| )bookworm( |$)/) print uri }
    ' "$f"
  done
  cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null |
    awk '$1 == "deb" && $0 !~ /security/ { for (i = 2; i <= NF; i++) if ($i ~ /^https?:/) { print $i; break } }' || true
}
url=$(mirror | grep -v -- '-security' | head -1) || true
if [ -z "$url" ]; then
  echo "No Debian mirror found in /etc/apt/sources.list or /etc/apt/sources.list.d." >&2
  exit 2
fi

parent=${LUMIVEX_FRESH_DIR:-/var/tmp}
work=$(mktemp -d "$parent/lumivex-fresh.XXXXXX")
root="$work/root"
log="$work/test.log"

unmount_all() {
  # Deepest first; a lazy unmount as the fallback keeps a busy mount from
  # blocking the clean-up below.
  local m
  for m in $(findmnt -rn -o TARGET | grep -F "$root/" | sort -r); do
    umount "$m" 2>/dev/null || umount -l "$m"
  done
}
cleanup() {
  unmount_all
  if [ "$keep" -eq 1 ]; then
    echo "Kept the system in $root"
    return
  fi
  # Never remove a tree that still has anything of the host mounted inside it.
  if findmnt -rn -o TARGET | grep -qF "$root/"; then
    echo "Mounts remain under $root; not removing it." >&2
    return
  fi
  rm -rf --one-file-system "$work"
}
trap cleanup EXIT

echo "== Debian 12 (minbase) from $url into $root"
debootstrap --variant=minbase bookworm "$root" "$url" > "$work/debootstrap.log" 2>&1 ||
  { tail -20 "$work/debootstrap.log"; exit 2; }
# The same archive for updates and security fixes that this machine uses.
grep -hv '^#' /etc/apt/sources.list.d/debian.sources > "$root/etc/apt/sources.list.d/debian.sources" 2>/dev/null &&
  : > "$root/etc/apt/sources.list" || true
cp /etc/resolv.conf "$root/etc/resolv.conf"

mount -t proc proc "$root/proc"
mount -t sysfs sysfs "$root/sys"
mount --bind /dev "$root/dev"
mount -t devpts devpts "$root/dev/pts" -o newinstance,ptmxmode=0666 2>/dev/null || true
mount -t tmpfs tmpfs "$root/dev/shm"

echo "== Cloning $(git -C "$repo" rev-parse --short HEAD) into /root/lumivex"
git clone -q --no-hardlinks "$repo" "$root/root/lumivex"

echo "== bash scripts/test.sh (as root, in the new system; log in $log)"
set +e
chroot "$root" /usr/bin/env -i HOME=/root TERM=dumb PATH=/usr/sbin:/usr/bin:/sbin:/bin \
  bash -c 'cd /root/lumivex && bash scripts/test.sh' > "$log" 2>&1
code=$?
set -e
tail -25 "$log"
[ "$keep" -eq 1 ] && cp "$log" "$parent/lumivex-fresh-test.log"
echo "== Exit code: $code"
exit "$code"
