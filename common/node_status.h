// A running door's line in the node list (qvlwatch): the text the door keeps in its
// node-N.status file, one "key=value" line per field. The reader takes the lines it knows
// and skips the rest, so either side may add a field.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qvl {

struct NodeStatus {
  int Node = 0;
  long Pid = 0;
  std::string Caller;    // the caller's name, code page 437
  int MinutesLeft = 0;   // the caller's time left
  std::string Doing;     // what the caller is doing: "menu", "text screen Regs", ...
  std::string Since;     // when that began, "YYYY-MM-DD HH:MM:SS" local time
  std::string Folder;    // the node folder (where the drop files are)
  bool Watched = false;  // a sysop's terminal is attached
};

// The file's text. A control byte cannot break a line: it is written as '?'.
std::string FormatNodeStatus(const NodeStatus& s);
// nullopt when the text has no node or no process id.
std::optional<NodeStatus> ParseNodeStatus(std::string_view text);

}  // namespace qvl
