#include "host/fake/loopback.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

namespace host {
namespace {

[[noreturn]] void Fail(const char* step, int fd1, int fd2 = -1) {
  const std::string what = std::string("loopback ") + step + ": " + std::strerror(errno);
  if (fd1 >= 0) close(fd1);
  if (fd2 >= 0) close(fd2);
  throw std::runtime_error(what);
}

}  // namespace

std::pair<int, int> LoopbackTcpPair() {
  const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listener < 0) Fail("socket", -1);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  if (bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      listen(listener, 1) != 0 ||
      getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
    Fail("listen", listener);
  const int caller = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (caller < 0) Fail("socket", listener);
  if (connect(caller, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
    Fail("connect", listener, caller);
  const int door = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
  if (door < 0) Fail("accept", listener, caller);
  close(listener);
  const int one = 1;
  setsockopt(caller, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  return {door, caller};
}

}  // namespace host
