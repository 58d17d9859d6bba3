#include "tests/support/run_command.h"

#include <sys/wait.h>

#include <cstdio>

namespace qvltest {

std::string ShellQuote(const std::string& s) {
  std::string out = "'";
  for (char c : s) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

std::string ProgramCommand(const std::string& program, const std::string& cwd,
                           const std::vector<std::string>& env, bool exec) {
  std::string cmd = "cd " + ShellQuote(cwd) + " && " + (exec ? "exec " : "") + "env";
  for (const auto& e : env) cmd += " " + ShellQuote(e);
  return cmd + " " + ShellQuote(program);
}

std::string RunCommand(const std::string& cmd, int* status) {
  std::string out;
  if (status) *status = -1;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  const int rc = pclose(p);
  if (status && rc != -1 && WIFEXITED(rc)) *status = WEXITSTATUS(rc);
  return out;
}

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> rows;
  for (size_t at = 0; at < text.size();) {
    size_t nl = text.find('\n', at);
    if (nl == std::string::npos) nl = text.size();
    rows.push_back(text.substr(at, nl - at));
    at = nl + 1;
  }
  return rows;
}

}  // namespace qvltest
