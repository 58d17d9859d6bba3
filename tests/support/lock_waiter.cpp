#include "tests/support/lock_waiter.h"

#include <poll.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>

namespace qvltest {
namespace {

// A blocked request reads "N: -> POSIX  ADVISORY  WRITE PID MAJ:MIN:INODE START END".
bool Listed(ino_t inode) {
  std::ifstream locks("/proc/locks");
  std::string line;
  const std::string tail = ":" + std::to_string(inode) + " ";
  while (std::getline(locks, line))
    if (line.find(" -> ") != std::string::npos && line.find(tail) != std::string::npos) return true;
  return false;
}

}  // namespace

bool WaitForLockWaiter(const std::string& path, int ms) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return false;
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!Listed(st.st_ino)) {
    if (std::chrono::steady_clock::now() >= end) return false;
    ::poll(nullptr, 0, 1);
  }
  return true;
}

}  // namespace qvltest
