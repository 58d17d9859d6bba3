#include "host/errors.h"

#include <cerrno>
#include <cstring>

namespace host {

std::string DosErrorText(int code) {
  switch (code) {
    case kFileNotFound: return "file not found";
    case kPathNotFound: return "path not found";
    case kTooManyOpenFiles: return "too many open files";
    case kAccessDenied: return "access denied";
    case kReadBeyondEnd: return "read beyond end of file";
    case kWriteError: return "write error";
    case kFileNotOpen: return "file not open";
    default: return "I/O error";
  }
}

int DosErrorFromErrno(int err, bool writing) {
  switch (err) {
    case ENOENT: return kFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP: return kPathNotFound;
    case EMFILE:
    case ENFILE: return kTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY:
    case EBUSY:
    case EEXIST: return kAccessDenied;
    case EBADF: return kFileNotOpen;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
    case EIO:
    default: return writing ? kWriteError : kAccessDenied;
  }
}

FileError::FileError(int code, std::string path) : code_(code), path_(std::move(path)) {
  text_ = path_ + ": " + DosErrorText(code_) + " (error " + std::to_string(code_) + ")";
}

void ThrowErrno(const std::string& path, bool writing) {
  throw FileError(DosErrorFromErrno(errno, writing), path);
}

}  // namespace host
