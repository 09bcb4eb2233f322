#!/usr/bin/env bash
# Compiles the toolkit-free sources for aarch64, to show that the x86-64
# vector kernels are fenced off and everything else builds on a processor
# without them. Not part of CI and not a build: objects go to a temporary
# folder and are thrown away.
#
#   scripts/check_portable.sh            the toolkit-free library sources (core/,
#                                        algorithms/, measures/, document/commands/)
#                                        and the unit tests of tests/algorithms, tests/core
#   scripts/check_portable.sh FILE...    only the files given (paths from the root)
#
# Prints ok or FAILED (with the compiler's messages) per file; exits 1 on any
# failure.
#
# Needs clang and the aarch64 cross headers (Debian 12:
# libstdc++-12-dev-arm64-cross libc6-dev-arm64-cross). GoogleTest, libpng,
# libtiff and libjpeg headers are taken from /usr/include through a folder of
# links to them alone, so the host's C library headers never mix with the
# cross ones. JOBS (default 2) compilations run at once, under nice.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

target=aarch64-linux-gnu
flags=(--target="$target" -std=c++20 -O2 -Wall -Wextra -Werror -ffp-contract=off -fno-trapping-math)

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/include" "$scratch/obj"
# libtiff's and libjpeg's headers (some or all) sit in the host's multiarch folder.
for header in gtest gmock png.h pngconf.h pnglibconf.h tiff.h tiffio.h tiffconf.h tiffvers.h jpeglib.h jerror.h \
    jmorecfg.h jconfig.h; do
  for folder in /usr/include /usr/include/x86_64-linux-gnu; do
    if [ -e "$folder/$header" ] && [ ! -e "$scratch/include/$header" ]; then
      ln -s "$folder/$header" "$scratch/include/$header"
    fi
  done
done

if [ $# -gt 0 ]; then
  sources=("$@")
else
  mapfile -t sources < <(ls core/*.cpp algorithms/*.cpp measures/*.cpp document/commands/*.cpp \
    tests/algorithms/*.cpp tests/core/*.cpp)
fi

# One source to one object; prints its compiler messages when it fails.
compile() {
  local source=$1
  local object
  object="$scratch/obj/$(echo "$source" | tr / _).o"
  # shellcheck disable=SC2086  # FLAGS is a list of words
  if nice clang++ $FLAGS -I"$root" -isystem "$scratch/include" -c "$root/$source" -o "$object" 2>"$object.log"; then
    echo "ok      $source"
  else
    echo "FAILED  $source"
    cat "$object.log"
    return 1
  fi
}
export -f compile
export root scratch FLAGS="${flags[*]}"

echo "clang++ ${flags[*]} -I$root -isystem <links to /usr/include headers> -c SOURCE"
failed=0
printf '%s\n' "${sources[@]}" | xargs -P "${JOBS:-2}" -I{} bash -c 'compile "$1"' _ {} || failed=1
if [ "$failed" -ne 0 ]; then
  echo "Some sources do not compile for $target (FAILED above)."
  exit 1
fi
echo "All ${#sources[@]} sources compile for $target."
