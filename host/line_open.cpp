// QVL_COM1..QVL_COM4: what each port is on this host.
#include <charconv>
#include <string>

#include "host/line_kinds.h"

namespace host {

namespace {

// A whole decimal descriptor number, or -1.
int ParseFd(std::string_view s) {
  int v = -1;
  const auto* end = s.data() + s.size();
  auto [p, ec] = std::from_chars(s.data(), end, v);
  if (s.empty() || ec != std::errc() || p != end || v < 0) return -1;
  return v;
}

}  // namespace

std::unique_ptr<Line> OpenPort(int port, const Env& env) {
  if (port < 0 || port > 3) return MakeIdleLine(false);
  std::string value = env.Get("QVL_COM" + std::to_string(port + 1)).value_or("");
  bool telnet = false;
  if (value.starts_with("telnet:")) {
    telnet = true;
    value.erase(0, 7);
  }
  if (value.empty()) return MakeIdleLine(true);
  if (value == "none") return MakeIdleLine(false);
  if (value == "stdio") return MakeFdLine(0, 1, false, telnet, true);
  if (value.starts_with("fd:")) {
    const std::string_view spec = std::string_view(value).substr(3);
    const auto comma = spec.find(',');
    const int r = ParseFd(spec.substr(0, comma));
    const int w = comma == std::string_view::npos ? r : ParseFd(spec.substr(comma + 1));
    if (r < 0 || w < 0) return MakeIdleLine(false);
    return MakeFdLine(r, w, false, telnet, false);
  }
  if (value.front() == '/') return OpenDeviceLine(value, telnet);
  return MakeIdleLine(false);
}

}  // namespace host
