// The door's command line: qvldoor [-D PATH] [-N NODE] [SubscriptionLength [FlagOption]],
// the conventions doors share. -D names a drop file or the folder that holds the drop files
// (default: the current directory); -N the node number, 1..255. Either option may come in
// either case, with its value attached (-N2) or as the next argument, before or after the
// two parameters; "--" ends the options. Any other word of '-' or "--" and a letter (-X,
// --node) is an option the door does not have: the command line is refused.
#pragma once

#include <string>
#include <vector>

namespace door {

struct DoorOptions {
  std::string DropPath;             // -D; empty: the current directory
  int Node = 0;                     // -N; 0: not given
  std::vector<std::string> Params;  // SubscriptionLength, FlagOption (and any others)
  std::string Error;                // not empty: why the command line is refused
};

DoorOptions ParseDoorCommandLine(const std::vector<std::string>& args);

}  // namespace door
