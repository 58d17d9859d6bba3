// The status bar in a real terminal: rows 24 and 25 stay while text scrolls above them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/support/tmux_session.h"

namespace {

TEST(StatusBarTerminal, StatusBarStaysWhileTextScrolls) {
  const std::string demo = QVL_BUILD_DIR "/qvlkitdemo";
  if (access(demo.c_str(), X_OK) != 0 || !qvltest::HaveTmux())
    GTEST_SKIP() << "needs tmux and qvlkitdemo";
  qvltest::TmuxSession t("TERM=xterm-256color " + qvltest::ShellQuote(demo) + " 40");
  ASSERT_TRUE(t.Started());
  std::vector<std::string> rows;
  t.WaitUntil([&rows](const std::vector<std::string>& now) {
    rows = now;
    // The whole screen, not just its prompt: under load a capture can fall between two
    // rows of one redraw.
    return rows.size() >= 25 && rows[22].find("Press a key") != std::string::npos &&
           rows[0].starts_with("Scrolling line 19") &&
           rows[24].find("F1 = list SysOp Keys") != std::string::npos;
  });
  t.Press("x");  // the demo ends
  ASSERT_GE(rows.size(), 25u);
  EXPECT_EQ(rows[0].substr(0, 17), "Scrolling line 19");
  EXPECT_EQ(rows[21].substr(0, 17), "Scrolling line 40");
  EXPECT_EQ(rows[22].substr(0, 11), "Press a key");
  EXPECT_EQ(rows[23].substr(0, 41), " John Smith From Anytown on in Local Mode");
  EXPECT_EQ(rows[24].substr(0, 13), " Security: 50");
  EXPECT_NE(rows[24].find("Time: 30 Mins"), std::string::npos);
  EXPECT_NE(rows[24].find("F1 = list SysOp Keys"), std::string::npos);
}

}  // namespace
