// Runs a built program the way a sysop or cron does: in a directory, with an environment,
// standard output and error captured through pipes.
#pragma once

#include <string>
#include <vector>

namespace scantest {

struct ProgramResult {
  int code = -1;  // exit code, or 128 + signal
  std::string out;
  std::string err;
};

ProgramResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                         const std::string& cwd, const std::vector<std::string>& env);

}  // namespace scantest
