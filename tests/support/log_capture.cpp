#include "tests/support/log_capture.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>

namespace qvltest {

LogCapture::LogCapture() : path_(dir_.File("log")) {
  fd_ = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (fd_ < 0 || path_.size() >= sizeof addr.sun_path) throw std::runtime_error("log socket");
  std::memcpy(addr.sun_path, path_.c_str(), path_.size() + 1);
  if (bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
    throw std::runtime_error("log socket bind");
}

LogCapture::~LogCapture() {
  if (fd_ >= 0) close(fd_);
}

std::vector<std::string> LogCapture::EnvStrings() const {
  return {"QVL_SYSLOG=1", "QVL_SYSLOG_SOCKET=" + path_};
}

std::vector<std::string> LogCapture::Records() {
  char buf[4096];
  for (;;) {
    const ssize_t n = recv(fd_, buf, sizeof buf, 0);
    if (n < 0) break;
    records_.emplace_back(buf, static_cast<size_t>(n));
  }
  return records_;
}

std::vector<std::string> LogCapture::Texts(const std::string& ident) {
  std::vector<std::string> out;
  for (const std::string& r : Records()) {
    const size_t at = r.find(" " + ident + "[");
    if (at == std::string::npos) continue;
    const size_t colon = r.find("]: ", at);
    if (colon != std::string::npos) out.push_back(r.substr(colon + 3));
  }
  return out;
}

}  // namespace qvltest
