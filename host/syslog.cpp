#include "host/syslog.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <syslog.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace host {

namespace {

class NoLog final : public EventLog {
 public:
  void Record(std::string_view) override {}
};

// The system log through syslog(3).
class SystemLog final : public EventLog {
 public:
  explicit SystemLog(std::string ident) : ident_(std::move(ident)) {
    openlog(ident_.c_str(), LOG_PID, LOG_USER);  // keeps the pointer: ident_ lives as long
  }
  ~SystemLog() override { closelog(); }
  void Record(std::string_view text) override { syslog(LOG_INFO, "%s", OneLine(text).c_str()); }

 private:
  std::string ident_;
};

// Datagrams of syslog(3)'s form to a socket of our choosing.
class SocketLog final : public EventLog {
 public:
  SocketLog(std::string ident, const std::string& path) : ident_(std::move(ident)) {
    fd_ = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0 || path.size() >= sizeof addr_.sun_path) return;
    addr_.sun_family = AF_UNIX;
    std::memcpy(addr_.sun_path, path.c_str(), path.size() + 1);
    valid_ = true;
  }
  ~SocketLog() override {
    if (fd_ >= 0) close(fd_);
  }
  void Record(std::string_view text) override {
    if (!valid_) return;
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%b %e %H:%M:%S", &local);
    const std::string msg = "<" + std::to_string(LOG_USER | LOG_INFO) + ">" + stamp + " " + ident_ +
                            "[" + std::to_string(getpid()) + "]: " + OneLine(text);
    sendto(fd_, msg.data(), msg.size(), MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&addr_),
           sizeof addr_);
  }

 private:
  std::string ident_;
  int fd_ = -1;
  sockaddr_un addr_{};
  bool valid_ = false;
};

}  // namespace

std::string OneLine(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || b >= 0x7F) {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02X", b);
      out += hex;
    } else {
      out += c;
    }
  }
  return out;
}

bool TraceWanted(const Env& env, std::string_view subject) {
  const std::string list = env.Get("QVL_TRACE").value_or("");
  size_t from = 0;
  while (from <= list.size()) {
    const size_t comma = std::min(list.find(',', from), list.size());
    if (std::string_view(list).substr(from, comma - from) == subject) return true;
    from = comma + 1;
  }
  return false;
}

std::unique_ptr<EventLog> OpenEventLog(const Env& env, const std::string& ident) {
  if (env.Get("QVL_SYSLOG").value_or("") != "1") return std::make_unique<NoLog>();
  const std::string socketPath = env.Get("QVL_SYSLOG_SOCKET").value_or("");
  if (!socketPath.empty()) return std::make_unique<SocketLog>(ident, socketPath);
  return std::make_unique<SystemLog>(ident);
}

}  // namespace host
