#include "host/error_stream.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "host/port_value.h"

namespace host {

namespace {

constexpr int kRoomWaitMs = 1000;
constexpr size_t kPiece = 512;  // fits whatever room a pipe or a terminal reports
bool gGaveUp = false;

std::function<void(std::string_view)>& Diversion() {
  static std::function<void(std::string_view)> sink;
  return sink;
}

void DivertLines(std::string_view bytes) {
  while (!bytes.empty()) {
    const size_t end = bytes.find('\n');
    std::string_view line = bytes.substr(0, end);
    bytes.remove_prefix(end == std::string_view::npos ? bytes.size() : end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!line.empty()) Diversion()(line);
  }
}

// The same terminal (a character device: the same device number, however it was opened),
// else the same file, socket or pipe.
bool SameStream(const struct stat& a, const struct stat& b) {
  if (S_ISCHR(a.st_mode) && S_ISCHR(b.st_mode)) return a.st_rdev == b.st_rdev;
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool FdIs(int fd, const struct stat& err) {
  struct stat st {};
  return fd >= 0 && fstat(fd, &st) == 0 && SameStream(st, err);
}

bool LineIs(const PortValue& pv, const struct stat& err) {
  switch (pv.kind) {
    case PortValue::Kind::kStdio: return FdIs(STDIN_FILENO, err) || FdIs(STDOUT_FILENO, err);
    case PortValue::Kind::kFds: return FdIs(pv.readFd, err) || FdIs(pv.writeFd, err);
    case PortValue::Kind::kDevice: {
      struct stat st {};
      return stat(pv.device.c_str(), &st) == 0 && SameStream(st, err);
    }
    default: return false;
  }
}

}  // namespace

void DivertStandardError(std::function<void(std::string_view line)> sink) {
  Diversion() = std::move(sink);
}

bool StandardErrorIsCallerLine(const std::vector<std::string>& portValues) {
  struct stat err {};
  if (fstat(STDERR_FILENO, &err) != 0) return false;
  for (const auto& value : portValues) {
    if (LineIs(ParsePortValue(value), err)) return true;
  }
  return false;
}

void WriteStandardError(std::string_view bytes) {
  if (Diversion()) {
    DivertLines(bytes);
    return;
  }
  struct stat st {};
  const bool socket = fstat(STDERR_FILENO, &st) == 0 && S_ISSOCK(st.st_mode);
  while (!bytes.empty() && !gGaveUp) {
    pollfd p{STDERR_FILENO, POLLOUT, 0};
    const int rc = poll(&p, 1, kRoomWaitMs);
    if (rc < 0 && errno == EINTR) continue;
    if (rc <= 0 || (p.revents & (POLLERR | POLLHUP | POLLNVAL))) {
      gGaveUp = rc == 0;  // a full stream that did not drain: nothing more goes there
      return;
    }
    const size_t len = bytes.size() < kPiece ? bytes.size() : kPiece;
    const ssize_t n = socket ? send(STDERR_FILENO, bytes.data(), len, MSG_DONTWAIT | MSG_NOSIGNAL)
                             : write(STDERR_FILENO, bytes.data(), len);
    if (n > 0) {
      bytes.remove_prefix(static_cast<size_t>(n));
    } else if (n < 0 && errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) {
      return;  // closed, or no standard error at all
    }
  }
}

}  // namespace host
