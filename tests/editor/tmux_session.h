// One program in a real 80 x 25 terminal: a tmux server of its own (its own -L socket), keys
// sent with send-keys, the screen read with capture-pane. Waits poll the screen with a short
// timeout instead of sleeping.
#pragma once

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace qvltest {

inline std::string ShellQuote(const std::string& s) {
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

inline std::string RunCommand(const std::string& cmd) {
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

class TmuxSession {
 public:
  // Starts `program` in `cwd` with the extra environment ("NAME=value"). The pane stays
  // after the program ends, so its last screen can be read. With `direct` the program is the
  // pane's own process (Pid() is the program, for a kill); otherwise a shell around it
  // records its exit code for WaitExit().
  TmuxSession(const std::string& program, const std::string& cwd,
              const std::vector<std::string>& env, bool direct = false) {
    static int counter = 0;
    socket_ = "qvledit-" + std::to_string(getpid()) + "-" + std::to_string(counter++);
    rcFile_ = "/tmp/" + socket_ + ".rc";
    std::string cmd = "cd " + ShellQuote(cwd) + " && " + (direct ? "exec " : "") + "env";
    for (const auto& e : env) cmd += " " + ShellQuote(e);
    cmd += " " + ShellQuote(program);
    if (!direct) cmd += "; echo $? > " + ShellQuote(rcFile_ + ".tmp") + " && mv " +
                        ShellQuote(rcFile_ + ".tmp") + " " + ShellQuote(rcFile_);
    Tmux("-f /dev/null new-session -d -x 80 -y 25 -s main " + ShellQuote(cmd) +
         " \\; set-option -g remain-on-exit on");
  }
  ~TmuxSession() {
    Tmux("kill-server");
    std::remove(rcFile_.c_str());
  }
  TmuxSession(const TmuxSession&) = delete;
  TmuxSession& operator=(const TmuxSession&) = delete;

  std::string Tmux(const std::string& args) const {
    return RunCommand("tmux -L " + socket_ + " " + args + " 2>/dev/null");
  }
  std::string Screen() const { return Tmux("capture-pane -p -t main"); }
  // Literal text, then named keys ("Enter", "Escape", "M-d", "Down"...).
  void Type(const std::string& text) const { Tmux("send-keys -t main -l " + ShellQuote(text)); }
  void Press(const std::string& key) const { Tmux("send-keys -t main " + key); }

  bool WaitFor(const std::string& text, int timeoutMs = 5000) const {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    do {
      if (Screen().find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    } while (std::chrono::steady_clock::now() < until);
    return false;
  }
  // The program's exit code once it has ended, or -1 (not for a `direct` session).
  int WaitExit(int timeoutMs = 5000) const {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    do {
      if (FILE* f = std::fopen(rcFile_.c_str(), "r")) {
        int code = -1;
        if (std::fscanf(f, "%d", &code) != 1) code = -1;
        std::fclose(f);
        return code;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    } while (std::chrono::steady_clock::now() < until);
    return -1;
  }
  pid_t Pid() const { return std::atoi(Tmux("display-message -p -t main '#{pane_pid}'").c_str()); }

 private:
  std::string socket_;
  std::string rcFile_;
};

}  // namespace qvltest
