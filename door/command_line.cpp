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

namespace {

// The first reason the command line is refused is the one told.
void Refuse(DoorOptions& o, const std::string& why) {
  if (o.Error.empty()) o.Error = why;
}

// -D or -N at args[i], its value attached or the next word (i then moves past it).
void TakeOption(DoorOptions& o, const std::vector<std::string>& args, size_t& i) {
  const std::string& arg = args[i];
  std::string value = arg.substr(2);
  if (value.empty()) {
    if (i + 1 == args.size()) return Refuse(o, "option " + arg.substr(0, 2) + " needs a value");
    value = args[++i];
  }
  if (IsOption(arg, 'D')) {
    o.DropPath = value;
  } else if ((o.Node = ParseNode(value)) == 0) {
    Refuse(o, "node " + value + " is not a number from 1 to 255");
  }
}

}  // namespace

DoorOptions ParseDoorCommandLine(const std::vector<std::string>& args) {
  DoorOptions o;
  bool optionsEnd = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    const bool option = !optionsEnd && LooksLikeOption(arg);
    if (!optionsEnd && arg == "--") {
      optionsEnd = true;
    } else if (option && (IsOption(arg, 'D') || IsOption(arg, 'N'))) {
      TakeOption(o, args, i);
    } else if (option) {
      Refuse(o, "option " + arg + " is not one of the door's (-D PATH, -N NODE; -- ends them)");
    } else {
      o.Params.push_back(arg);
    }
  }
  return o;
}

}  // namespace door
