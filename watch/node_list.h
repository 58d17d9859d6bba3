// qvlwatch's node list: the running doors as a table for a terminal, or as tab-separated
// lines (node, caller, minutes left, doing, since, process id, watched, folder) for scripts.
#pragma once

#include <string>
#include <vector>

#include "common/node_status.h"

namespace qvl::watch {

// Sorted by node; `utf8` writes names for a UTF-8 terminal.
std::string NodeList(std::vector<NodeStatus> nodes, bool terminal, bool utf8);

// The node a command-line argument names: a number 1..255, else 0 (a folder, or nothing).
int NodeArgument(const std::string& arg);

}  // namespace qvl::watch
