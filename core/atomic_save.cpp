// Temporary file, flush and rename; the rules are listed in atomic_save.h.
#include "core/atomic_save.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <new>
#include <vector>

#include "core/file_error.h"

namespace {

// The temporary file: closed and removed unless Commit renamed it into place.
class CTempFile {
public:
    CTempFile() = default;
    CTempFile(const CTempFile&) = delete;
    CTempFile& operator=(const CTempFile&) = delete;
    ~CTempFile()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        if (!m_path.empty())
            ::unlink(m_path.c_str());
    }

    // Creates a fresh file in folder; returns 0 or the errno of the failure.
    int Create(const std::string& folder)
    {
        static std::atomic<std::uint64_t> counter{0};
        for (int attempt = 0; attempt < 100; ++attempt) {
            timespec now{};
            ::clock_gettime(CLOCK_REALTIME, &now);
            std::uint64_t tag = (static_cast<std::uint64_t>(::getpid()) << 32) ^ static_cast<std::uint64_t>(now.tv_nsec) ^
                                (counter.fetch_add(1) * 0x9E3779B97F4A7C15ull);
            std::string name = folder + "/.lumivex-save-";
            for (int digit = 0; digit < 12; ++digit, tag >>= 4)
                name += "0123456789abcdef"[tag & 15];
            name += ".tmp";
            m_fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (m_fd >= 0) {
                m_path = name;
                return 0;
            }
            if (errno != EEXIST)
                return errno;
        }
        return EEXIST;
    }

    int Descriptor() const { return m_fd; }

    // Flushes, closes and renames the file over target; returns 0 or an errno.
    int Commit(const std::string& target)
    {
        if (::fsync(m_fd) != 0)
            return errno;
        const int fd = m_fd;
        m_fd = -1;
        if (::close(fd) != 0)
            return errno;
        if (::rename(m_path.c_str(), target.c_str()) != 0)
            return errno;
        m_path.clear();
        return 0;
    }

private:
    int m_fd = -1;
    std::string m_path;
};

// The file a save replaces: the path itself or, when it is a symbolic link,
// the file the chain of links names, whether or not that file exists yet (a
// dangling link is written through, as open() would, and stays a link).
// Returns 0 or the errno to report.
int ResolveTarget(const std::string& path, std::string& target)
{
    target = path;
    for (int depth = 0; depth < 40; ++depth) {
        struct stat link {};
        if (::lstat(target.c_str(), &link) != 0 || !S_ISLNK(link.st_mode))
            return 0;
        std::vector<char> text(static_cast<std::size_t>(std::clamp<off_t>(link.st_size, 0, 1 << 16)) + 256);
        const ssize_t length = ::readlink(target.c_str(), text.data(), text.size());
        if (length < 0)
            return errno;
        if (static_cast<std::size_t>(length) >= text.size())
            return ENAMETOOLONG;
        const std::string next(text.data(), static_cast<std::size_t>(length));
        if (next.empty())
            return ENOENT;
        const std::string::size_type slash = target.find_last_of('/');
        if (next[0] == '/' || slash == std::string::npos)
            target = next;
        else
            target = target.substr(0, slash + 1) + next;
    }
    return ELOOP;
}

void SyncFolder(const std::string& folder)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// Writes the file; returns 0 or the errno to report.
int WriteThroughTemporary(const std::string& target, const std::function<int(int fd)>& writeBytes)
{
    const std::string::size_type slash = target.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : target.substr(0, slash));
    if (slash != std::string::npos && slash + 1 == target.size())
        return EISDIR;  // "folder/": no file name

    struct stat existing {};
    const bool exists = ::stat(target.c_str(), &existing) == 0;
    if (!exists && errno != ENOENT)
        return errno;
    if (exists) {
        if (S_ISDIR(existing.st_mode))
            return EISDIR;
        if (!S_ISREG(existing.st_mode))
            return EACCES;
        if (::access(target.c_str(), W_OK) != 0)
            return errno;
    }

    CTempFile temp;
    if (const int error = temp.Create(folder))
        return error;
    const int fd = temp.Descriptor();
    if (exists) {
        // Best effort: owner first, since changing it may clear mode bits. The
        // permission bits stay; set-user-ID and set-group-ID do not, as with
        // cp: the new content is not the program someone once chose to trust.
        [[maybe_unused]] const int owned = ::fchown(fd, existing.st_uid, existing.st_gid);
        [[maybe_unused]] const int moded = ::fchmod(fd, existing.st_mode & 01777);
    }
    if (const int error = writeBytes(fd))
        return error;
    if (const int error = temp.Commit(target))
        return error;
    SyncFolder(folder);
    return 0;
}

}  // namespace

int WriteAll(int fd, const std::uint8_t* p, std::size_t n)
{
    while (n > 0) {
        const ssize_t done = ::write(fd, p, n);
        if (done < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (done == 0)
            return EIO;
        p += done;
        n -= static_cast<std::size_t>(done);
    }
    return 0;
}

bool SaveEncodedFile(const std::string& path, const std::function<bool(std::vector<std::uint8_t>& bytes)>& encode)
{
    std::vector<std::uint8_t> bytes;
    bool encoded = false;
    try {
        encoded = encode(bytes);
    } catch (const std::bad_alloc&) {
    }
    if (!encoded) {
        ReportFileError(ENOMEM, path);
        return false;
    }
    return SaveFileAtomically(path, [&bytes](int fd) { return WriteAll(fd, bytes.data(), bytes.size()); });
}

bool SaveFileAtomically(const std::string& path, const std::function<int(int fd)>& writeBytes)
{
    int error = 0;
    try {
        std::string target;
        error = ResolveTarget(path, target);
        if (error == 0)
            error = WriteThroughTemporary(target, writeBytes);
    } catch (const std::bad_alloc&) {
        error = ENOMEM;  // a buffer or a path string; the temporary file is gone already
    }
    if (error != 0) {
        ReportFileError(error, path);
        return false;
    }
    return true;
}
