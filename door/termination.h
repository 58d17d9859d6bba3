// How the door ends: the line written for each exit code, the fault codes, and the
// five-line fault report that also goes to PROG_ERR.LOG.
//
// Fault codes (the "Exitcode = " line and the process's exit code):
//   100 read error, 101 write error, 103 file not open (their DOS numbers);
//   102 any other failed file operation (not found, path not found, too many open files,
//       access denied: the DOS number is in the Offset line);
//   201 range failure, 203 out of memory, 215 arithmetic failure, 255 any other internal error.
// Location: Segment = the door operation in progress (door_state.h, Operation), Offset = the
// DOS error number of a failed file operation, else 0.
#pragma once

#include <exception>
#include <string>
#include <vector>

#include "door/door_state.h"

namespace door {

constexpr int kFaultReadError = 100;
constexpr int kFaultWriteError = 101;
constexpr int kFaultFileError = 102;
constexpr int kFaultFileNotOpen = 103;
constexpr int kFaultRange = 201;
constexpr int kFaultMemory = 203;
constexpr int kFaultArithmetic = 215;
constexpr int kFaultInternal = 255;

// Exit code of a subscription length outside 0..32767, refused at start-up.
constexpr int kExitBadLength = 7;

constexpr const char* kFaultLogName = "PROG_ERR.LOG";

// The line for exit codes 0..6 (" Normal Termination ", ...); empty for any other code.
std::string TerminationLine(int code);

// The fault for an exception that ended the door inside `operation`.
FaultRecord ClassifyFault(const std::exception_ptr& error, uint16_t operation);

// The five lines of the fault report.
std::vector<std::string> FaultReportLines(const FaultRecord& fault);

// The exit hook: the exit-code line, or for a fault the report on the console and appended
// to PROG_ERR.LOG in the current directory. Never throws.
void TerminationReport(Door& d);

// Runs body; a fault (any exception but qvl::ProgramExit) is recorded in the door state and
// turned into an ending with its fault code, so the exit procedures can report it.
void RunWithFaultReport(Door& d, const std::function<void()>& body);

}  // namespace door
