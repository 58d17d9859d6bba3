// A stand-in for the system log: a unix datagram socket in a temporary folder that a
// program reaches through QVL_SYSLOG=1 and QVL_SYSLOG_SOCKET, and the records it received.
#pragma once

#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace qvltest {

class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  const std::string& Path() const { return path_; }
  // QVL_SYSLOG=1 and QVL_SYSLOG_SOCKET=<path>, for a program's environment.
  std::vector<std::string> EnvStrings() const;
  // Every datagram received so far, whole, in order (it never waits).
  std::vector<std::string> Records();
  // The text after "ident[pid]: " of each record whose ident is `ident`.
  std::vector<std::string> Texts(const std::string& ident);

 private:
  TempDir dir_;
  std::string path_;
  int fd_ = -1;
  std::vector<std::string> records_;
};

}  // namespace qvltest
