// QVL_COM1..QVL_COM4: what each port is on this host. A working line is wrapped in the
// caller's layers: UTF-8 output when asked for, and always the caller's key decoding.
#include <string>
#include <utility>

#include "host/line_check.h"
#include "host/line_keys.h"
#include "host/line_kinds.h"
#include "host/line_utf8.h"
#include "host/port_value.h"

namespace host {

namespace {

// The descriptors' line, or why they cannot carry a call.
std::unique_ptr<Line> DescriptorLine(int readFd, int writeFd, const PortValue& pv, bool stdio,
                                     std::string& problem) {
  problem = DescriptorProblem(readFd, true);
  if (problem.empty()) problem = DescriptorProblem(writeFd, false);
  if (!problem.empty()) return nullptr;
  return MakeFdLine(readFd, writeFd, false, pv.telnet, stdio);
}

}  // namespace

std::unique_ptr<Line> OpenPort(int port, const Env& env) {
  if (port < 0 || port > 3) return MakeIdleLine(false);
  return OpenPortValue(env.Get("QVL_COM" + std::to_string(port + 1)).value_or(""));
}

std::unique_ptr<Line> OpenPortValue(std::string_view value, EventLog* keyTrace) {
  const PortValue pv = ParsePortValue(value);
  std::string problem;
  std::unique_ptr<Line> line;
  switch (pv.kind) {
    case PortValue::Kind::kIdle: return MakeIdleLine(true);
    case PortValue::Kind::kNone: return MakeIdleLine(false);
    case PortValue::Kind::kInvalid: problem = pv.problem; break;
    case PortValue::Kind::kStdio: line = DescriptorLine(0, 1, pv, true, problem); break;
    case PortValue::Kind::kFds:
      line = DescriptorLine(pv.readFd, pv.writeFd, pv, false, problem);
      break;
    case PortValue::Kind::kDevice: {
      const int fd = OpenLineDevice(pv.device, problem);
      if (fd >= 0) line = MakeFdLine(fd, fd, true, pv.telnet, false);
      break;
    }
  }
  if (!line) return MakeUnusableLine(problem);
  if (pv.utf8) {
    line = MakeUtf8Line(std::move(line));
  } else if (pv.ansiClear) {
    line = MakeAnsiClearLine(std::move(line));
  }
  return MakeKeyLine(std::move(line), pv.utf8, keyTrace);
}

}  // namespace host
