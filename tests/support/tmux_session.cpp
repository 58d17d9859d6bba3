#include "tests/support/tmux_session.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <thread>

namespace qvltest {

namespace {

// Unique for every session of every test process, so parallel tests never share a server.
std::string NewSocketName() {
  static std::atomic<int> counter{0};
  return "qvltest-" + std::to_string(getpid()) + "-" + std::to_string(counter++);
}

template <typename Ready>
bool Poll(int timeoutMs, Ready ready) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  do {
    if (ready()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  } while (std::chrono::steady_clock::now() < until);
  return false;
}

}  // namespace

bool HaveTmux() { return std::system("command -v tmux >/dev/null 2>&1") == 0; }

TmuxSession::TmuxSession() : socket_(NewSocketName()) {}

TmuxSession::TmuxSession(const std::string& command, TmuxOptions opt) : TmuxSession() {
  Start(command, opt);
}

TmuxSession::TmuxSession(const TmuxScript& script, TmuxOptions opt) : TmuxSession() {
  scriptFile_ = "/tmp/" + socket_ + ".sh";
  std::ofstream(scriptFile_) << script.text << "\n";
  Start("sh " + ShellQuote(scriptFile_), opt);
}

TmuxSession::TmuxSession(const std::string& program, const std::string& cwd,
                         const std::vector<std::string>& env, bool direct)
    : TmuxSession() {
  Start(ProgramCommand(program, cwd, env, direct),
        TmuxOptions{.keepPane = true, .recordExit = !direct});
}

void TmuxSession::Start(std::string command, TmuxOptions opt) {
  if (opt.recordExit) {
    rcFile_ = "/tmp/" + socket_ + ".rc";
    command += "; echo $? > " + ShellQuote(rcFile_ + ".tmp") + " && mv " +
               ShellQuote(rcFile_ + ".tmp") + " " + ShellQuote(rcFile_);
  }
  std::string args = "-f /dev/null new-session -d -x 80 -y 25 -s main " + ShellQuote(command);
  if (opt.keepPane) args += " \\; set-option -g remain-on-exit on";
  int status = -1;
  RunCommand("tmux -L " + socket_ + " " + args + " 2>/dev/null", &status);
  started_ = status == 0;
}

TmuxSession::~TmuxSession() {
  Tmux("kill-server");
  if (!rcFile_.empty()) std::remove(rcFile_.c_str());
  if (!scriptFile_.empty()) std::remove(scriptFile_.c_str());
}

std::string TmuxSession::Tmux(const std::string& args) const {
  return RunCommand("tmux -L " + socket_ + " " + args + " 2>/dev/null");
}

std::string TmuxSession::Screen() const { return Tmux("capture-pane -p -t main"); }

bool TmuxSession::Alternate() const {
  return Tmux("display-message -p -t main '#{alternate_on}'").rfind("1", 0) == 0;
}

void TmuxSession::Type(const std::string& text) const {
  Tmux("send-keys -t main -l " + ShellQuote(text));
}

void TmuxSession::Press(const std::string& key) const { Tmux("send-keys -t main " + key); }

bool TmuxSession::WaitFor(const std::string& text, int timeoutMs) const {
  return Poll(timeoutMs, [&] { return Screen().find(text) != std::string::npos; });
}

bool TmuxSession::WaitUntil(const std::function<bool(const std::vector<std::string>&)>& ready,
                            int timeoutMs) const {
  return Poll(timeoutMs, [&] { return ready(Rows()); });
}

int TmuxSession::WaitExit(int timeoutMs) const {
  int code = -1;
  if (rcFile_.empty()) return code;
  Poll(timeoutMs, [&] {
    FILE* f = std::fopen(rcFile_.c_str(), "r");
    if (!f) return false;
    if (std::fscanf(f, "%d", &code) != 1) code = -1;
    std::fclose(f);
    return true;
  });
  return code;
}

pid_t TmuxSession::Pid() const {
  return std::atoi(Tmux("display-message -p -t main '#{pane_pid}'").c_str());
}

}  // namespace qvltest
