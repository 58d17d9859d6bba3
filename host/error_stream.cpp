#include "host/error_stream.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace host {

namespace {

constexpr int kRoomWaitMs = 1000;
constexpr size_t kPiece = 512;  // fits whatever room a pipe or a terminal reports
bool gGaveUp = false;

}  // namespace

void WriteStandardError(std::string_view bytes) {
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
