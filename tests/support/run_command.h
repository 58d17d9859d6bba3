// Shell commands for tests: quoting one word, running a command line and reading its output.
#pragma once

#include <string>
#include <vector>

namespace qvltest {

// `s` as one single-quoted shell word.
std::string ShellQuote(const std::string& s);

// A command line that runs `program` in `cwd` with the extra environment ("NAME=value");
// with `exec` the program replaces the shell.
std::string ProgramCommand(const std::string& program, const std::string& cwd,
                           const std::vector<std::string>& env, bool exec = false);

// Runs `cmd` with sh and returns what it wrote to stdout; the exit status goes to *status
// when asked (-1 when the command could not run or did not exit normally).
std::string RunCommand(const std::string& cmd, int* status = nullptr);

// The lines of `text`, without their '\n'; a last line without one counts too.
std::vector<std::string> SplitLines(const std::string& text);

}  // namespace qvltest
