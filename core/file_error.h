// Texts of file errors, in the wording the desktop framework uses for them.
//
// %1 in each text stands for the file's path. Export and any other writer
// report a failed open, write or rename through ShowMessage with these texts.
#pragma once

#include <string>

// The message for an errno value met while accessing path (core/message_texts.h):
//   ENOENT                        msg::kFileNotFound
//   EACCES, EPERM, EROFS, EISDIR  msg::kFileAccessDenied
//   ENOSPC, EDQUOT                msg::kFileDiskFull
//   EMFILE, ENFILE                msg::kFileTooManyOpen
//   ENOTDIR, ENAMETOOLONG, EINVAL, ELOOP  msg::kFileInvalidPath
//   EIO                           msg::kFileHardwareError
//   EBADF                         msg::kFileBadHandle
//   ETXTBSY, EBUSY                msg::kFileSharingViolation
//   ENOLCK, EDEADLK               msg::kFileLockingViolation
//   anything else                 msg::kFileUnknownError
std::string FileErrorText(int errorNumber, const std::string& path);

// Shows FileErrorText(errorNumber, path) through ShowMessage.
void ReportFileError(int errorNumber, const std::string& path);
