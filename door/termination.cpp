#include "door/termination.h"

#include <new>
#include <stdexcept>

#include "common/exit.h"
#include "host/errors.h"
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

FaultRecord ClassifyFault(const std::exception_ptr& error, uint16_t operation) {
  FaultRecord f;
  f.Segment = operation;
  f.Code = kFaultInternal;
  try {
    if (error) std::rethrow_exception(error);
  } catch (const host::FileError& e) {
    f.Offset = static_cast<uint16_t>(e.Code());
    switch (e.Code()) {
      case host::kReadBeyondEnd: f.Code = kFaultReadError; break;
      case host::kWriteError: f.Code = kFaultWriteError; break;
      case host::kFileNotOpen: f.Code = kFaultFileNotOpen; break;
      default: f.Code = kFaultFileError; break;
    }
  } catch (const std::bad_alloc&) {
    f.Code = kFaultMemory;
  } catch (const std::out_of_range&) {
    f.Code = kFaultRange;
  } catch (const std::length_error&) {
    f.Code = kFaultRange;
  } catch (const std::overflow_error&) {
    f.Code = kFaultArithmetic;
  } catch (const std::underflow_error&) {
    f.Code = kFaultArithmetic;
  } catch (const std::range_error&) {
    f.Code = kFaultArithmetic;
  } catch (const std::domain_error&) {
    f.Code = kFaultArithmetic;
  } catch (...) {
  }
  return f;
}

std::vector<std::string> FaultReportLines(const FaultRecord& fault) {
  return {
      "Run-time error occurred",
      "Exitcode = " + std::to_string(fault.Code),
      "Address of error:",
      "  Segment: " + std::to_string(fault.Segment),
      "  Offset:  " + std::to_string(fault.Offset),
  };
}

namespace {

void WriteFaultReport(Door& d, const FaultRecord& fault) {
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
    kit::Kit& k = d.Kit;
    const int code = k.ExitCode;
    if (d.State.Fault) {
      WriteFaultReport(d, *d.State.Fault);
    } else if (k.Fault) {
      WriteFaultReport(d, ClassifyFault(k.Fault, d.State.CurrentOperation));
    } else if (code >= 0 && code <= 6) {
      kit::ConsoleLine(k, TerminationLine(code), true);
    } else if (d.State.EndCode && *d.State.EndCode != code) {
      // A failed file operation inside the kit's exit procedure (EXITINFO.BBS conversion).
      FaultRecord f;
      f.Segment = kOpExit;
      f.Offset = static_cast<uint16_t>(code);
      f.Code = ClassifyFault(std::make_exception_ptr(host::FileError(code, "")), kOpExit).Code;
      WriteFaultReport(d, f);
    }
  } catch (...) {
    // The last step of the exit path: nothing is left to report a failure to.
  }
}

void RunWithFaultReport(Door& d, const std::function<void()>& body) {
  try {
    body();
    d.State.EndCode = 0;
  } catch (const qvl::ProgramExit& e) {
    d.State.EndCode = e.code;
    throw;
  } catch (...) {
    d.State.Fault = ClassifyFault(std::current_exception(), d.State.CurrentOperation);
    d.State.EndCode = d.State.Fault->Code;
    qvl::Halt(d.State.Fault->Code);
  }
}

}  // namespace door
