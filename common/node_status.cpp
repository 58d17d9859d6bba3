#include "common/node_status.h"

#include <charconv>

namespace qvl {

namespace {

std::string Clean(std::string_view value) {
  std::string out(value);
  for (char& c : out) {
    if (static_cast<unsigned char>(c) < 32 || c == 127) c = '?';
  }
  return out;
}

template <typename T>
bool Number(std::string_view text, T& out) {
  const char* end = text.data() + text.size();
  auto [p, ec] = std::from_chars(text.data(), end, out);
  return ec == std::errc() && p == end;
}

}  // namespace

std::string FormatNodeStatus(const NodeStatus& s) {
  std::string out;
  auto line = [&out](std::string_view key, std::string_view value) {
    out.append(key).append("=").append(Clean(value)).append("\n");
  };
  line("node", std::to_string(s.Node));
  line("pid", std::to_string(s.Pid));
  line("caller", s.Caller);
  line("left", std::to_string(s.MinutesLeft));
  line("doing", s.Doing);
  line("since", s.Since);
  line("folder", s.Folder);
  line("watched", s.Watched ? "1" : "0");
  return out;
}

std::optional<NodeStatus> ParseNodeStatus(std::string_view text) {
  NodeStatus s;
  bool node = false, pid = false;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    const std::string_view key = line.substr(0, eq), value = line.substr(eq + 1);
    if (key == "node") {
      node = Number(value, s.Node);
    } else if (key == "pid") {
      pid = Number(value, s.Pid);
    } else if (key == "caller") {
      s.Caller = value;
    } else if (key == "left") {
      Number(value, s.MinutesLeft);
    } else if (key == "doing") {
      s.Doing = value;
    } else if (key == "since") {
      s.Since = value;
    } else if (key == "folder") {
      s.Folder = value;
    } else if (key == "watched") {
      s.Watched = value == "1";
    }
  }
  if (!node || !pid) return std::nullopt;
  return s;
}

}  // namespace qvl
