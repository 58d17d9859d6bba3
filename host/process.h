// Child programs: the sysop's command interpreter from the door (interactively, on the
// sysop's terminal, with nothing of the caller's line handed to it), and a command the
// analyzer runs for each subscription that has run out (no terminal, its output collected).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/env.h"

namespace host {

// The command interpreter to run: COMSPEC, else SHELL; nullopt when neither is set.
std::optional<std::string> ShellProgram(const Env& env);

// Runs `program` (looked up along PATH when it has no '/') with no arguments and waits for
// it. Its standard streams are the terminal device `terminal`, or the process's own standard
// streams when `terminal` is empty; every other descriptor is closed in the child and the
// signals have their default handling there. `banner` is written to its terminal first.
// While it runs, SIGINT and SIGQUIT typed at the terminal do not reach this process.
// Returns its exit status, or -1 when it could not be started.
int RunInteractive(const std::string& program, const std::string& terminal,
                   std::string_view banner);

// How a command run by RunCommand ended.
struct CommandResult {
  bool Started = false;  // the program was found and started
  int StartError = 0;    // errno when it was not
  int ExitStatus = -1;   // its exit status when it exited, else -1
  int Signal = 0;        // the signal that ended it, else 0
  std::string Output;    // the end of what it wrote to its standard output and error
};
constexpr size_t kCommandOutputKept = 4096;  // bytes of a command's output kept, the last ones

// Runs argv[0] (looked up along PATH when it has no '/') with `argv` and waits for it, with
// no shell in between. Its environment is this process's with `extraEnv` (name, value) set
// on top; its standard input is /dev/null, its standard output and error go into one pipe
// that this process reads (the last kCommandOutputKept bytes are kept), every other
// descriptor is closed and every signal has its default handling. The wait ends when the
// program exits, even when something it started keeps the pipe open.
CommandResult RunCommand(const std::vector<std::string>& argv,
                         const std::vector<std::pair<std::string, std::string>>& extraEnv);

}  // namespace host
