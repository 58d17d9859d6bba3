// Running the sysop's command interpreter from the door: interactively, on the sysop's
// terminal, with nothing of the caller's line handed to it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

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

}  // namespace host
