// How the door ends: the line written for each exit code and the five-line fault report
// that also goes to PROG_ERR.LOG, both from the kit's one record of the ending
// (doorkit/exit_status.h: the fault codes and their location).
#pragma once

#include <string>
#include <vector>

#include "door/door_state.h"

namespace door {

// Exit code of a command line refused at start-up (a bad option, a subscription length
// outside 0..32767).
constexpr int kExitBadCommandLine = 7;
// Exit code when the local console's terminal went away under a key read in local mode (as a
// lost carrier; DoorStartup ends so, no fault). A remote call goes on without it.
constexpr int kExitConsoleGone = 1;
// Exit code of a caller's port whose setting is misconfigured or unusable.
constexpr int kExitBadPort = 8;

constexpr const char* kFaultLogName = "PROG_ERR.LOG";

// The line for exit codes 0..6 (" Normal Termination ", ...); empty for any other code.
std::string TerminationLine(int code);

// The five lines of the fault report.
std::vector<std::string> FaultReportLines(const kit::FaultRecord& fault);

// The exit hook: the line for the exit code of Kit::Exit, or for its fault the report on the
// console and appended to PROG_ERR.LOG in the current directory. Never throws.
void TerminationReport(Door& d);

}  // namespace door
