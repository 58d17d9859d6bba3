// The status bar in a real terminal: rows 24 and 25 stay while text scrolls above them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace {

std::string Capture(const std::string& cmd) {
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> rows;
  size_t start = 0;
  while (start <= text.size()) {
    const size_t end = text.find('\n', start);
    if (end == std::string::npos) break;
    rows.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return rows;
}

TEST(Kit2Terminal, StatusBarStaysWhileTextScrolls) {
  const std::string demo = QVL_BUILD_DIR "/qvlkitdemo";
  if (access(demo.c_str(), X_OK) != 0 || system("command -v tmux >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "needs tmux and qvlkitdemo";
  const std::string tmux = "tmux -L kit2-" + std::to_string(getpid()) + " ";
  ASSERT_EQ(system((tmux + "new-session -d -x 80 -y 25 'TERM=xterm-256color " + demo +
                    " 40'").c_str()),
            0);
  std::vector<std::string> rows;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (std::chrono::steady_clock::now() < deadline) {
    rows = SplitLines(Capture(tmux + "capture-pane -p"));
    if (rows.size() >= 25 && rows[22].find("Press a key") != std::string::npos) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  (void)!system((tmux + "send-keys x").c_str());
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  (void)!system((tmux + "kill-server 2>/dev/null").c_str());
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
