#include "tests/support/loopback.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace qvltest {

std::pair<int, int> LoopbackTcpPair() {
  const int listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      listen(listener, 1) != 0 ||
      getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    if (listener >= 0) close(listener);
    throw std::runtime_error("loopback listen");
  }
  const int caller = socket(AF_INET, SOCK_STREAM, 0);
  if (caller < 0 || connect(caller, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    if (caller >= 0) close(caller);
    close(listener);
    throw std::runtime_error("loopback connect");
  }
  const int door = accept(listener, nullptr, nullptr);
  close(listener);
  if (door < 0) {
    close(caller);
    throw std::runtime_error("loopback accept");
  }
  return {door, caller};
}

}  // namespace qvltest
