// QVL_COM1..QVL_COM4: what each port is on this host.
#include <string>

#include "host/line_kinds.h"
#include "host/port_value.h"

namespace host {

std::unique_ptr<Line> OpenPort(int port, const Env& env) {
  if (port < 0 || port > 3) return MakeIdleLine(false);
  return OpenPortValue(env.Get("QVL_COM" + std::to_string(port + 1)).value_or(""));
}

std::unique_ptr<Line> OpenPortValue(std::string_view value) {
  const PortValue pv = ParsePortValue(value);
  switch (pv.kind) {
    case PortValue::Kind::kIdle: return MakeIdleLine(true);
    case PortValue::Kind::kStdio: return MakeFdLine(0, 1, false, pv.telnet, true);
    case PortValue::Kind::kFds: return MakeFdLine(pv.readFd, pv.writeFd, false, pv.telnet, false);
    case PortValue::Kind::kDevice: return OpenDeviceLine(pv.device, pv.telnet);
    case PortValue::Kind::kNone:
    case PortValue::Kind::kInvalid: break;
  }
  return MakeIdleLine(false);
}

}  // namespace host
