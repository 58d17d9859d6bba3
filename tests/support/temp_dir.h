// A temporary directory for one test, removed with everything in it at the end; and a
// guard that changes the current directory and changes it back.
#pragma once

#include <string>

namespace qvltest {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& Path() const { return path_; }
  // Path + "/" + name.
  std::string File(const std::string& name) const { return path_ + "/" + name; }
  // Writes a file (creating directories on the way); returns its path.
  std::string Write(const std::string& name, const std::string& bytes) const;
  std::string Read(const std::string& name) const;
  void MakeDir(const std::string& name) const;

 private:
  std::string path_;
};

class CwdGuard {
 public:
  explicit CwdGuard(const std::string& dir);
  ~CwdGuard();
  CwdGuard(const CwdGuard&) = delete;
  CwdGuard& operator=(const CwdGuard&) = delete;

 private:
  std::string old_;
};

}  // namespace qvltest
