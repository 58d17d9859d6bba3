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
  int readFd = -1;     // kFds
  int writeFd = -1;    // kFds
  std::string device;  // kDevice: an absolute path
};

// unset/empty = idle, "none", "stdio", "fd:N", "fd:R,W", an absolute path; each may carry
// a "telnet:" prefix. Anything else, or a descriptor that is not a whole number, is invalid
// (no driver on that port).
PortValue ParsePortValue(std::string_view value);

}  // namespace host
