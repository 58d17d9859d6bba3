// One program in a real 80 x 25 terminal: a tmux server of its own (its own -L socket), keys
// sent with send-keys, the screen read with capture-pane. Waits poll the screen with a short
// timeout instead of sleeping.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/support/run_command.h"

namespace qvltest {

// True when a tmux binary is on PATH.
bool HaveTmux();

struct TmuxOptions {
  bool keepPane = false;    // the pane stays after its command ends, its last screen readable
  bool recordExit = false;  // a shell around the command records its exit code for WaitExit()
};

// Shell script text, run with sh from a file of its own.
struct TmuxScript {
  std::string text;
};

class TmuxSession {
 public:
  // Runs the shell command line `command` in the new terminal.
  explicit TmuxSession(const std::string& command, TmuxOptions opt = {});
  explicit TmuxSession(const TmuxScript& script, TmuxOptions opt = {});
  // Starts `program` in `cwd` with the extra environment ("NAME=value"), the pane kept. With
  // `direct` the program is the pane's own process (Pid() is the program, for a kill);
  // otherwise a shell around it records its exit code for WaitExit().
  TmuxSession(const std::string& program, const std::string& cwd,
              const std::vector<std::string>& env, bool direct = false);
  ~TmuxSession();
  TmuxSession(const TmuxSession&) = delete;
  TmuxSession& operator=(const TmuxSession&) = delete;

  // Whether tmux started the session.
  bool Started() const { return started_; }
  // Runs tmux on this session's server with `args`; its output.
  std::string Tmux(const std::string& args) const;

  std::string Screen() const;
  std::vector<std::string> Rows() const { return SplitLines(Screen()); }
  // Whether the pane shows the alternate screen.
  bool Alternate() const;
  // Literal text, then named keys ("Enter", "Escape", "M-d", "Down"...).
  void Type(const std::string& text) const;
  void Press(const std::string& key) const;

  // Polls until the screen contains `text` (true) or the timeout passes (false).
  bool WaitFor(const std::string& text, int timeoutMs = 5000) const;
  // Polls until `ready` holds for the screen's rows.
  bool WaitUntil(const std::function<bool(const std::vector<std::string>&)>& ready,
                 int timeoutMs = 5000) const;
  // The command's exit code once it has ended, or -1 (needs TmuxOptions::recordExit).
  int WaitExit(int timeoutMs = 5000) const;
  // The pane's process.
  pid_t Pid() const;

 private:
  TmuxSession();
  void Start(std::string command, TmuxOptions opt);

  std::string socket_;
  std::string rcFile_;
  std::string scriptFile_;
  bool started_ = false;
};

}  // namespace qvltest
