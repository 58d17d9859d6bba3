#include "door/termination.h"

#include "host/files.h"

namespace door {

std::string TerminationLine(int code) {
  switch (code) {
    case 0: return " Normal Termination ";
    case 1: return " Carrier Lost ";
    case 2: return " Time Limited Exceeded ";
    case 3: return " User Inactivity Timeout";
    case 4: return " Exitinfo.BBS not Found ";
    case 5: return " Dorinfo1.def Not Found ";
    case 6: return " Directory Read/Change Error";
    default: return {};
  }
}

std::vector<std::string> FaultReportLines(const kit::FaultRecord& fault) {
  return {
      "Run-time error occurred",
      "Exitcode = " + std::to_string(fault.Code),
      "Address of error:",
      "  Segment: " + std::to_string(fault.Segment),
      "  Offset:  " + std::to_string(fault.Offset),
  };
}

namespace {

void WriteFaultReport(Door& d, const kit::FaultRecord& fault) {
  const auto lines = FaultReportLines(fault);
  std::string log;
  for (const auto& line : lines) {
    kit::ConsoleLine(d.Kit, line, true);
    log += line;
    log += "\r\n";
  }
  try {
    host::AppendToFile(kFaultLogName, log);
  } catch (const host::FileError&) {
    // The report is on the console; a log that cannot be written is not reported again.
  }
}

}  // namespace

void TerminationReport(Door& d) {
  try {
    const kit::ExitStatus& end = d.Kit.Exit;
    if (end.Fault) {
      WriteFaultReport(d, *end.Fault);
    } else if (const std::string line = TerminationLine(end.Code); !line.empty()) {
      kit::ConsoleLine(d.Kit, line, true);
    }
  } catch (...) {
    // The last step of the exit path: nothing is left to report a failure to.
  }
}

}  // namespace door
