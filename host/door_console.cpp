#include "host/door_console.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>

#include "host/headless_console.h"
#include "host/port_value.h"
#include "host/terminal.h"

namespace host {

namespace {

using DeviceSet = std::set<dev_t>;

void AddTerminal(DeviceSet& set, const struct stat& st) {
  if (S_ISCHR(st.st_mode)) set.insert(st.st_rdev);
}

void AddFd(DeviceSet& set, int fd) {
  struct stat st {};
  if (fd >= 0 && fstat(fd, &st) == 0) AddTerminal(set, st);
}

void AddPath(DeviceSet& set, const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) == 0) AddTerminal(set, st);
}

// The terminals the console would use: the given device, or the standard streams and the
// controlling terminal.
DeviceSet ConsoleDevices(const std::string& consoleDevice) {
  DeviceSet set;
  if (!consoleDevice.empty()) {
    AddPath(set, consoleDevice);
    return set;
  }
  AddFd(set, 0);
  AddFd(set, 1);
  const int tty = open("/dev/tty", O_RDONLY | O_NOCTTY | O_CLOEXEC);
  if (tty >= 0) {
    AddFd(set, tty);
    close(tty);
  }
  return set;
}

}  // namespace

bool LineIsConsoleTerminal(const std::string& portValue, const std::string& consoleDevice) {
  const PortValue pv = ParsePortValue(portValue);
  DeviceSet line;
  switch (pv.kind) {
    case PortValue::Kind::kStdio:
      if (consoleDevice.empty()) return true;  // the standard streams are the caller's
      AddFd(line, 0);
      AddFd(line, 1);
      break;
    case PortValue::Kind::kFds:
      AddFd(line, pv.readFd);
      AddFd(line, pv.writeFd);
      break;
    case PortValue::Kind::kDevice: AddPath(line, pv.device); break;
    default: return false;
  }
  if (line.empty()) return false;
  for (dev_t d : ConsoleDevices(consoleDevice)) {
    if (line.count(d) != 0) return true;
  }
  return false;
}

namespace {

// The terminal `choice` names ("auto": the standard streams; a device path) unless it is the
// caller's line; its Note says why there is none, or which terminal type stands in for TERM.
DoorConsole OpenTerminalConsole(const std::string& choice,
                                const std::vector<std::string>& callerPorts) {
  DoorConsole result;
  const bool device = choice.front() == '/';
  const std::string dev = device ? choice : std::string();
  for (const auto& port : callerPorts) {
    if (!LineIsConsoleTerminal(port, dev)) continue;
    if (device) result.Note = "QVL_CONSOLE " + choice + " is the caller's line: no local console";
    return result;
  }
  std::string typeNote;
  if (device) {
    result.Screen = OpenTerminalDevice(choice, false, &typeNote);
    result.ShellTerminal = choice;
    if (!result.Screen && typeNote.empty())
      result.Note = "QVL_CONSOLE " + choice + " cannot be used: no local console";
  } else {
    result.Screen = OpenOwnTerminal(false, &typeNote);
  }
  if (!typeNote.empty()) result.Note = typeNote + (result.Screen ? "" : ": no local console");
  return result;
}

}  // namespace

DoorConsole OpenDoorConsole(const Env& env, const std::vector<std::string>& callerPorts) {
  DoorConsole result;
  const std::string choice = env.Get("QVL_CONSOLE").value_or("auto");
  if (choice.empty() || choice == "auto") {
    result = OpenTerminalConsole("auto", callerPorts);
  } else if (choice.front() == '/') {
    result = OpenTerminalConsole(choice, callerPorts);
  } else if (choice != "none") {
    result.Note =
        "QVL_CONSOLE " + choice + " is not auto, none or a terminal path: no local console";
  }
  if (!result.Screen) result.Screen = std::make_unique<HeadlessConsole>();
  return result;
}

}  // namespace host
