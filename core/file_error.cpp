/*
 * Maps an errno value to one of the file-error message templates and fills its %1 with the path;
 * ReportFileError shows that text through ShowMessage.
 */
#include "core/file_error.h"

#include <cerrno>

#include "core/message_texts.h"
#include "core/messages.h"

namespace {

const char* FileErrorTemplate(int errorNumber)
{
    // Several errno values share one text; for example EROFS, met when writing to a read-only file
    // system, reads as access denied. Any unlisted value, including 0, gives the unknown-error
    // text.
    switch (errorNumber) {
    case ENOENT:
        return msg::kFileNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
        return msg::kFileAccessDenied;
    case ENOSPC:
    case EDQUOT:
        return msg::kFileDiskFull;
    case EMFILE:
    case ENFILE:
        return msg::kFileTooManyOpen;
    case ENOTDIR:
    case ENAMETOOLONG:
    case EINVAL:
    case ELOOP:
        return msg::kFileInvalidPath;
    case EIO:
        return msg::kFileHardwareError;
    case EBADF:
        return msg::kFileBadHandle;
    case ETXTBSY:
    case EBUSY:
        return msg::kFileSharingViolation;
    case ENOLCK:
    case EDEADLK:
        return msg::kFileLockingViolation;
    default:
        return msg::kFileUnknownError;
    }
}

}  // namespace

std::string FileErrorText(int errorNumber, const std::string& path)
{
    return FillMessage(FileErrorTemplate(errorNumber), {path});
}

void ReportFileError(int errorNumber, const std::string& path)
{
    ShowMessage(FileErrorText(errorNumber, path));
}
