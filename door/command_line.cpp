#include "door/command_line.h"

namespace door {

namespace {

bool IsOption(const std::string& arg, char letter) {
  return arg.size() >= 2 && arg[0] == '-' && (arg[1] == letter || arg[1] == letter + 32);
}

// A node number: decimal digits only, 1..255; 0 when the text is not one.
int ParseNode(const std::string& text) {
  if (text.empty() || text.size() > 3) return 0;
  int n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return 0;
    n = n * 10 + (c - '0');
  }
  return n <= 255 ? n : 0;
}

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// A word that can only be meant as an option: '-' or "--" and then a letter (-X, --node),
// so a mistyped one is never taken for the subscription length. "-5" is a number.
bool LooksLikeOption(const std::string& arg) {
  if (arg.size() >= 2 && arg[0] == '-' && IsLetter(arg[1])) return true;
  return arg.size() >= 3 && arg.starts_with("--") && IsLetter(arg[2]);
}

}  // namespace

DoorOptions ParseDoorCommandLine(const std::vector<std::string>& args) {
  DoorOptions o;
  bool optionsEnd = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (!optionsEnd && arg == "--") {
      optionsEnd = true;
      continue;
    }
    const bool drop = !optionsEnd && IsOption(arg, 'D');
    const bool node = !optionsEnd && IsOption(arg, 'N');
    if (!optionsEnd && !drop && !node && LooksLikeOption(arg)) {
      if (o.Error.empty())
        o.Error = "option " + arg + " is not one of the door's (-D PATH, -N NODE; -- ends them)";
      continue;
    }
    if (!drop && !node) {
      o.Params.push_back(arg);
      continue;
    }
    std::string value = arg.substr(2);
    if (value.empty()) {
      if (i + 1 == args.size()) {
        if (o.Error.empty()) o.Error = "option " + arg.substr(0, 2) + " needs a value";
        continue;
      }
      value = args[++i];
    }
    if (drop) {
      o.DropPath = value;
    } else if ((o.Node = ParseNode(value)) == 0 && o.Error.empty()) {
      o.Error = "node " + value + " is not a number from 1 to 255";
    }
  }
  return o;
}

}  // namespace door
