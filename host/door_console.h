// The door's local console, chosen by QVL_CONSOLE: "auto" (default) the terminal on the
// standard streams when there is one and it is not the caller's line, "none" headless, or
// the path of a terminal device. The console is never the caller's line: a caller on stdio,
// or on a descriptor or device that is the console's terminal, gives a headless console.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "host/console.h"
#include "host/env.h"

namespace host {

struct DoorConsole {
  std::unique_ptr<Console> Screen;
  // The terminal the sysop's shell runs on: empty for the standard streams. Unused when
  // the console is headless.
  std::string ShellTerminal;
  // Why the console is headless against the sysop's choice, or the terminal type used in
  // place of TERM (empty otherwise).
  std::string Note;
};

// True when the caller's line described by a QVL_COMn value ("stdio", "fd:N", "fd:R,W", a
// device path, optionally after "telnet:") is the terminal of the standard streams or the
// controlling terminal (consoleDevice empty), or the terminal device consoleDevice.
bool LineIsConsoleTerminal(const std::string& portValue, const std::string& consoleDevice);

// Opens the console; callerPorts are the QVL_COMn values of the ports the caller may be on.
DoorConsole OpenDoorConsole(const Env& env, const std::vector<std::string>& callerPorts);

}  // namespace host
