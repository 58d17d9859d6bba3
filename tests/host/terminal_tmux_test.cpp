// The screen demo in a real 80x25 terminal (tmux): what the sysop sees while it runs, and
// what stays on the terminal after it ends, normally or by a signal.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

std::string Shell(const std::string& cmd) {
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

class Tmux {
 public:
  // Runs the shell script text in a new 80x25 terminal.
  explicit Tmux(const std::string& script) : socket_("qvlscreen-" + std::to_string(getpid())) {
    script_ = "/tmp/" + socket_ + ".sh";
    std::ofstream(script_) << "export TERM=screen-256color\n" << script << "\n";
    Shell("tmux -L " + socket_ + " -f /dev/null new-session -d -x 80 -y 25 'sh " + script_ + "'");
  }
  ~Tmux() {
    Shell("tmux -L " + socket_ + " kill-server 2>/dev/null");
    std::remove(script_.c_str());
  }
  std::vector<std::string> Screen() {
    std::vector<std::string> rows;
    std::istringstream in(Shell("tmux -L " + socket_ + " capture-pane -p -t 0"));
    for (std::string line; std::getline(in, line);) rows.push_back(line);
    return rows;
  }
  std::string Text() {
    std::string all;
    for (const auto& r : Screen()) all += r + "\n";
    return all;
  }
  // Polls until the screen contains text (true) or the timeout passes (false).
  bool WaitFor(const std::string& text, int ms = 3000) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
      if (Text().find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }
  bool Alternate() { return Shell("tmux -L " + socket_ + " display -p -t 0 '#{alternate_on}'").rfind("1", 0) == 0; }
  void Keys(const std::string& keys) { Shell("tmux -L " + socket_ + " send-keys -t 0 " + keys); }

 private:
  std::string socket_;
  std::string script_;
};

// A UTF-8 text's columns: the character at 1-based column col, as UTF-8.
std::string At(const std::string& row, int col) {
  int c = 0;
  for (size_t i = 0; i < row.size();) {
    size_t len = 1;
    auto b = static_cast<unsigned char>(row[i]);
    if (b >= 0xF0) len = 4; else if (b >= 0xE0) len = 3; else if (b >= 0xC0) len = 2;
    if (++c == col) return row.substr(i, len);
    i += len;
  }
  return "";
}

std::string Demo() {
  std::string bin = QVL_BUILD_DIR "/qvlscreen";
  return access(bin.c_str(), X_OK) == 0 ? bin : std::string();
}

TEST(TerminalTmux, DemoDrawsTheGridAndLeavesItReadable) {
  std::string bin = Demo();
  if (bin.empty()) GTEST_SKIP() << "qvlscreen not built";
  Tmux t(bin + " -k\necho rc=$?\nsleep 20");
  ASSERT_TRUE(t.WaitFor("grown panel")) << t.Text();
  std::vector<std::string> s = t.Screen();
  ASSERT_GE(s.size(), 18u);
  EXPECT_EQ(At(s[0], 1), "\u2554");
  EXPECT_EQ(At(s[0], 80), "\u2557");
  EXPECT_EQ(At(s[4], 1), "\u255a");
  EXPECT_EQ(s[1].find("Local Screen Demo"), At(s[1], 1).size() + 30) << "centred from column 32";
  EXPECT_EQ(At(s[6], 3), "\u250c");
  EXPECT_EQ(At(s[6], 35), "\u2553");
  EXPECT_EQ(s[6].substr(s[6].size() - 17), std::string(17, 'A')) << "style 65: every edge the letter A";
  EXPECT_EQ(At(s[13], 10), "\u2552");
  EXPECT_TRUE(t.Alternate());

  t.Keys("Up");
  ASSERT_TRUE(t.WaitFor("rc=0")) << t.Text();
  EXPECT_FALSE(t.Alternate()) << "the program left nothing on the alternate screen";
  std::string after = t.Text();
  EXPECT_NE(after.find("key code 200"), std::string::npos) << after;
  EXPECT_NE(after.find(" Demo ended\nrc=0"), std::string::npos) << after;
  EXPECT_NE(after.find("\u2552\u2550\u2550"), std::string::npos) << "the last screen stays readable";
}

TEST(TerminalTmux, SignalRestoresTheTerminal) {
  std::string bin = Demo();
  if (bin.empty()) GTEST_SKIP() << "qvlscreen not built";
  std::string pidFile = "/tmp/qvlscreen-" + std::to_string(getpid()) + ".pid";
  Tmux t(bin + " </dev/tty & echo $! > " + pidFile +
         "\nwait\nstty -a | tr ' ' '\\n' | grep -x -- '-*icanon'\necho finished\nsleep 20");
  ASSERT_TRUE(t.WaitFor("grown panel")) << t.Text();
  std::ifstream in(pidFile);
  int pid = 0;
  in >> pid;
  ASSERT_GT(pid, 0);
  Shell("kill -TERM " + std::to_string(pid));
  ASSERT_TRUE(t.WaitFor("finished")) << t.Text();
  std::remove(pidFile.c_str());
  EXPECT_FALSE(t.Alternate());
  std::string after = t.Text();
  EXPECT_NE(("\n" + after).find("\nicanon\n"), std::string::npos) << "terminal modes put back:\n" << after;
}

}  // namespace
