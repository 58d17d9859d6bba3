#include "host/port_value.h"

#include <charconv>

namespace host {

namespace {

// A whole non-negative decimal descriptor number, or -1.
int ParseFd(std::string_view s) {
  int v = -1;
  const auto* end = s.data() + s.size();
  auto [p, ec] = std::from_chars(s.data(), end, v);
  if (s.empty() || ec != std::errc() || p != end || v < 0) return -1;
  return v;
}

}  // namespace

PortValue ParsePortValue(std::string_view value) {
  PortValue pv;
  if (value.starts_with("telnet:")) {
    pv.telnet = true;
    value.remove_prefix(7);
  }
  if (value.empty()) {
    pv.kind = PortValue::Kind::kIdle;
  } else if (value == "none") {
    pv.kind = PortValue::Kind::kNone;
  } else if (value == "stdio") {
    pv.kind = PortValue::Kind::kStdio;
  } else if (value.starts_with("fd:")) {
    const std::string_view fds = value.substr(3);
    const auto comma = fds.find(',');
    pv.readFd = ParseFd(fds.substr(0, comma));
    pv.writeFd = comma == std::string_view::npos ? pv.readFd : ParseFd(fds.substr(comma + 1));
    pv.kind = (pv.readFd < 0 || pv.writeFd < 0) ? PortValue::Kind::kInvalid : PortValue::Kind::kFds;
  } else if (value.front() == '/') {
    pv.kind = PortValue::Kind::kDevice;
    pv.device = std::string(value);
  } else {
    pv.kind = PortValue::Kind::kInvalid;
  }
  return pv;
}

}  // namespace host
