// DOS error numbers for failed file operations, and the exception that carries one.
// Every file failure in the suite is reported with one of these numbers; the analyzer
// uses it as its exit code.
#pragma once

#include <exception>
#include <string>

namespace host {

enum DosError : int {
  kFileNotFound = 2,
  kPathNotFound = 3,
  kTooManyOpenFiles = 4,
  kAccessDenied = 5,
  kReadBeyondEnd = 100,
  kWriteError = 101,
  kFileNotOpen = 103,
};

// Short text for a DOS error number: "file not found", "path not found", ...
std::string DosErrorText(int code);

// Maps an errno value to the DOS number. `writing` picks 101 (write error) for errors that
// have no closer DOS meaning during a write, else 5 (access denied) / 2 as fits.
int DosErrorFromErrno(int err, bool writing = false);

// A failed file operation: the DOS number, the path, and a text such as
// "UserData.Dat: file not found (error 2)".
class FileError : public std::exception {
 public:
  FileError(int code, std::string path);
  int Code() const { return code_; }
  const std::string& Path() const { return path_; }
  const char* what() const noexcept override { return text_.c_str(); }

 private:
  int code_;
  std::string path_;
  std::string text_;
};

// Throws FileError for the current errno.
[[noreturn]] void ThrowErrno(const std::string& path, bool writing = false);

}  // namespace host
