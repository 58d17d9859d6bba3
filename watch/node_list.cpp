#include "watch/node_list.h"

#include <algorithm>
#include <cstdio>

#include "common/strings.h"

namespace qvl::watch {

namespace {

// "YYYY-MM-DD HH:MM:SS" as its time of day (the table is for today's calls).
std::string TimeOfDay(const std::string& since) {
  const size_t blank = since.find(' ');
  return blank == std::string::npos ? since : since.substr(blank + 1);
}

std::string Padded(std::string text, size_t width) {
  if (text.size() < width) text.append(width - text.size(), ' ');
  return text;
}

}  // namespace

std::string NodeList(std::vector<NodeStatus> nodes, bool terminal, bool utf8) {
  std::sort(nodes.begin(), nodes.end(),
            [](const NodeStatus& a, const NodeStatus& b) { return a.Node < b.Node; });
  std::string out;
  if (!terminal) {
    for (const auto& n : nodes) {
      out += std::to_string(n.Node) + "\t" + VisibleText(n.Caller, utf8) + "\t" +
             std::to_string(n.MinutesLeft) + "\t" + n.Doing + "\t" + n.Since + "\t" +
             std::to_string(n.Pid) + "\t" + (n.Watched ? "watched" : "-") + "\t" + n.Folder + "\n";
    }
    return out;
  }
  if (nodes.empty()) return "No door is running.\n";
  out = "Node  Caller                    Left  Doing                   Since     PID\n";
  for (const auto& n : nodes) {
    char node[8];
    std::snprintf(node, sizeof node, "%4d  ", n.Node);
    char left[8];
    std::snprintf(left, sizeof left, "%4d  ", n.MinutesLeft);
    // The name is cut as code page 437 text, then made visible for the terminal.
    out += node + VisibleText(Padded(n.Caller.substr(0, 24), 26), utf8) + left +
           Padded(n.Doing.substr(0, 22), 24) + Padded(TimeOfDay(n.Since), 10) +
           std::to_string(n.Pid) + (n.Watched ? "  (watched)" : "") + "\n";
  }
  return out;
}

int NodeArgument(const std::string& arg) {
  if (arg.empty() || arg.size() > 3) return 0;
  int node = 0;
  for (char c : arg) {
    if (c < '0' || c > '9') return 0;
    node = node * 10 + (c - '0');
  }
  return node >= 1 && node <= 255 ? node : 0;
}

}  // namespace qvl::watch
