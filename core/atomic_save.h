// The one way every export writes a file.
//
// A save never destroys what was there: the bytes go to a new file beside the
// target (same folder, so the rename cannot cross file systems), are flushed
// to the disk, and only then is the new file renamed over the target. On any
// failure the temporary file is removed and the target is untouched. A target
// we may not write is refused as the direct write would have been: an
// existing read-only file, a folder, a device. A symbolic link is followed,
// dangling or not, so the file it points to is written and the link stays. A
// replaced file keeps its permission bits (and owner, where permitted) but not
// set-user-ID or set-group-ID; a new file gets 0666 less the umask.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Writes path as described above. writeBytes gets the descriptor of the
// temporary file, writes the whole file and returns 0 or the errno of its
// failure. On failure the error is shown with the texts of core/file_error.h
// (std::bad_alloc anywhere, including in writeBytes, counts as ENOMEM) and
// false is returned.
bool SaveFileAtomically(const std::string& path, const std::function<int(int fd)>& writeBytes);

// Writes a file made whole in memory: encode fills the bytes and returns false
// when it could not (out of memory, reported as ENOMEM), then they are saved as
// SaveFileAtomically saves.
bool SaveEncodedFile(const std::string& path, const std::function<bool(std::vector<std::uint8_t>& bytes)>& encode);

// Writes all count bytes to fd; returns 0 or the errno of the failure.
int WriteAll(int fd, const std::uint8_t* bytes, std::size_t count);
