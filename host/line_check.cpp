#include "host/line_check.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <set>
#include <vector>

#include "host/line.h"
#include "host/port_value.h"

namespace host {

namespace {

// The named descriptors that were not open when the program started.
std::set<int>& ClosedAtStart() {
  static std::set<int> closed;
  return closed;
}

}  // namespace

void NoteInheritedDescriptors(const std::vector<std::string>& portValues) {
  for (const auto& value : portValues) {
    const PortValue pv = ParsePortValue(value);
    std::vector<int> fds;
    if (pv.kind == PortValue::Kind::kStdio) fds = {0, 1};
    if (pv.kind == PortValue::Kind::kFds) fds = {pv.readFd, pv.writeFd};
    for (const int fd : fds) {
      if (fcntl(fd, F_GETFD) < 0) ClosedAtStart().insert(fd);
    }
  }
}

std::string DescriptorProblem(int fd, bool reading) {
  const std::string name = "descriptor " + std::to_string(fd);
  const int fl = fcntl(fd, F_GETFL);
  if (fl < 0 || ClosedAtStart().count(fd) != 0) return name + " is not open";
  const int acc = fl & O_ACCMODE;
  if (reading && acc == O_WRONLY) return name + " is open for writing only";
  if (!reading && acc == O_RDONLY) return name + " is open for reading only";
  struct stat st {};
  if (fstat(fd, &st) != 0) return name + " cannot be examined (" + std::strerror(errno) + ")";
  // A character device carries a call only as a terminal (a serial tty, a pty), as a device
  // path does: /dev/null or /dev/zero is no line.
  if (!S_ISSOCK(st.st_mode) && !S_ISFIFO(st.st_mode) && !(S_ISCHR(st.st_mode) && isatty(fd)))
    return name + " is not a socket, pipe or terminal";
  return {};
}

int OpenLineDevice(const std::string& path, std::string& problem) {
  const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    problem = std::string("the device cannot be opened (") + std::strerror(errno) + ")";
    return -1;
  }
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode) || !isatty(fd)) {
    close(fd);
    problem = "not a serial device or pty";
    return -1;
  }
  return fd;
}

}  // namespace host
