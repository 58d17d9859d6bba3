// What a QVL_COMn value says the port is: the one parser both the line opener and the
// console chooser use, so they can never read a value differently.
#pragma once

#include <string>
#include <string_view>

namespace host {

struct PortValue {
  enum class Kind { kIdle, kNone, kStdio, kFds, kDevice, kInvalid };
  Kind kind = Kind::kIdle;
  bool telnet = false;
  bool utf8 = false;       // the caller's terminal speaks UTF-8
  bool ansiClear = false;  // a form feed is sent as ESC [2J ESC [H (utf8 does it too)
  int readFd = -1;         // kFds
  int writeFd = -1;        // kFds
  std::string device;      // kDevice: an absolute path
  std::string problem;     // kInvalid: why the value does not parse
};

// unset/empty = idle, "none", "stdio", "fd:N", "fd:R,W", an absolute path; each may carry
// the prefixes "telnet:", "utf8:" and "ansiclear:", in any order, each once. Anything else, a
// prefix with nothing after it, or a descriptor that is not a whole number, is invalid.
PortValue ParsePortValue(std::string_view value);

}  // namespace host
