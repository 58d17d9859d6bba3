// The screen demo in a real 80x25 terminal (tmux): what the sysop sees while it runs, and
// what stays on the terminal after it ends, normally or by a signal.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/tmux_session.h"

namespace {

using qvltest::TmuxSession;

// The shell script text to run in the terminal, which names itself a 256-colour screen.
qvltest::TmuxScript Script(const std::string& text) {
  return {"export TERM=screen-256color\n" + text};
}

// A UTF-8 text's columns: the character at 1-based column col, as UTF-8.
std::string At(const std::string& row, int col) {
  int c = 0;
  for (size_t i = 0; i < row.size();) {
    size_t len = 1;
    auto b = static_cast<unsigned char>(row[i]);
    if (b >= 0xF0)
      len = 4;
    else if (b >= 0xE0)
      len = 3;
    else if (b >= 0xC0)
      len = 2;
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
  TmuxSession t(Script(bin + " -k\necho rc=$?\nsleep 20"));
  ASSERT_TRUE(t.WaitFor("grown panel", 3000)) << t.Screen();
  std::vector<std::string> s = t.Rows();
  ASSERT_GE(s.size(), 18u);
  EXPECT_EQ(At(s[0], 1), "\u2554");
  EXPECT_EQ(At(s[0], 80), "\u2557");
  EXPECT_EQ(At(s[4], 1), "\u255a");
  EXPECT_EQ(s[1].find("Local Screen Demo"), At(s[1], 1).size() + 30) << "centred from column 32";
  EXPECT_EQ(At(s[6], 3), "\u250c");
  EXPECT_EQ(At(s[6], 35), "\u2553");
  EXPECT_EQ(s[6].substr(s[6].size() - 17), std::string(17, 'A'))
      << "style 65: every edge the letter A";
  EXPECT_EQ(At(s[13], 10), "\u2552");
  EXPECT_TRUE(t.Alternate());

  t.Press("Up");
  ASSERT_TRUE(t.WaitFor("rc=0", 3000)) << t.Screen();
  EXPECT_FALSE(t.Alternate()) << "the program left nothing on the alternate screen";
  std::string after = t.Screen();
  EXPECT_NE(after.find("key code 200"), std::string::npos) << after;
  EXPECT_NE(after.find(" Demo ended\nrc=0"), std::string::npos) << after;
  EXPECT_NE(after.find("\u2552\u2550\u2550"), std::string::npos)
      << "the last screen stays readable";
}

TEST(TerminalTmux, SignalRestoresTheTerminal) {
  std::string bin = Demo();
  if (bin.empty()) GTEST_SKIP() << "qvlscreen not built";
  std::string pidFile = "/tmp/qvlscreen-" + std::to_string(getpid()) + ".pid";
  TmuxSession t(Script(bin + " </dev/tty & echo $! > " + pidFile + "\nwait\n" +
                       "stty -a | tr ' ' '\\n' | grep -x -- '-*icanon'\necho finished\nsleep 20"));
  ASSERT_TRUE(t.WaitFor("grown panel", 3000)) << t.Screen();
  std::ifstream in(pidFile);
  int pid = 0;
  in >> pid;
  ASSERT_GT(pid, 0);
  qvltest::RunCommand("kill -TERM " + std::to_string(pid));
  ASSERT_TRUE(t.WaitFor("finished", 3000)) << t.Screen();
  std::remove(pidFile.c_str());
  EXPECT_FALSE(t.Alternate());
  std::string after = t.Screen();
  EXPECT_NE(("\n" + after).find("\nicanon\n"), std::string::npos) << "terminal modes put back:\n"
                                                                  << after;
}

}  // namespace
