#include "host/port_value.h"

#include <charconv>
#include <utility>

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

// Takes `prefix` off the front of value; false when it is not there.
bool TakePrefix(std::string_view& value, std::string_view prefix) {
  if (!value.starts_with(prefix)) return false;
  value.remove_prefix(prefix.size());
  return true;
}

// Takes the prefixes (each at most once, in any order) off the front of value into pv; why
// they cannot be taken, or empty.
std::string TakePrefixes(std::string_view& value, PortValue& pv, bool& prefixed) {
  const std::pair<std::string_view, bool PortValue::*> prefixes[] = {
      {"telnet:", &PortValue::telnet},
      {"utf8:", &PortValue::utf8},
      {"ansiclear:", &PortValue::ansiClear},
  };
  for (bool took = true; took;) {
    took = false;
    for (const auto& [prefix, flag] : prefixes) {
      if (!TakePrefix(value, prefix)) continue;
      if (pv.*flag) return std::string(prefix) + " is given twice";
      pv.*flag = prefixed = took = true;
    }
  }
  return {};
}

PortValue Invalid(std::string problem) {
  PortValue pv;
  pv.kind = PortValue::Kind::kInvalid;
  pv.problem = std::move(problem);
  return pv;
}

}  // namespace

PortValue ParsePortValue(std::string_view value) {
  PortValue pv;
  bool prefixed = false;
  if (std::string problem = TakePrefixes(value, pv, prefixed); !problem.empty())
    return Invalid(std::move(problem));
  if (value.empty()) {
    if (prefixed) return Invalid("no port follows the prefix");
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
    if (pv.readFd < 0 || pv.writeFd < 0)
      return Invalid("fd: takes descriptor numbers (fd:N, fd:R,W)");
    pv.kind = PortValue::Kind::kFds;
  } else if (value.front() == '/') {
    pv.kind = PortValue::Kind::kDevice;
    pv.device = std::string(value);
  } else {
    return Invalid("not a port value (none, stdio, fd:N, fd:R,W, /dev/...)");
  }
  return pv;
}

}  // namespace host
