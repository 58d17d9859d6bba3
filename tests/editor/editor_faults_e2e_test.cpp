// qvledit on a board whose nodes share one UserData.Dat through a symbolic link in each node
// folder, with mixed-case names, and on a full disk: the built binary in a real terminal.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host/files.h"
#include "tests/support/board.h"
#include "tests/support/tmux_session.h"

namespace {

const std::string kEditor = QVL_BUILD_DIR "/qvledit";

bool IsLink(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

struct SharedBoard : ::testing::Test {
  qvltest::TestBoard board = qvltest::MakeSampleBoard();
  std::string shared = board.Dir->Path() + "/board/SHARED";
  std::string SharedData() const { return shared + "/UserData.Dat"; }
  std::string NodeLink() const { return board.NodeDir() + "/UserData.Dat"; }

  SharedBoard() {
    std::filesystem::create_directories(shared);
    std::filesystem::rename(NodeLink(), SharedData());
    std::filesystem::create_symlink("../SHARED/UserData.Dat", NodeLink());
  }
  // The editor in the node folder, started through `launcher` (a shell command prefix).
  std::unique_ptr<qvltest::TmuxSession> Start(const std::string& launcher = "") {
    std::vector<std::string> env = board.EnvStrings();
    env.push_back("TERM=xterm");
    std::string program = kEditor;
    if (!launcher.empty()) {
      program = board.Dir->Path() + "/launch.sh";
      std::ofstream(program) << "#!/bin/sh\nexec " << launcher << " " << kEditor << "\n";
      std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    }
    return std::make_unique<qvltest::TmuxSession>(program, board.NodeDir(), env);
  }
};

// The sysop searches "bob miller" (stored "Bob Miller"), marks it DELETED and quits: the
// shared file loses the record, the node's link stays a link.
TEST_F(SharedBoard, RebuildReplacesTheSharedFileAndKeepsTheLink) {
  if (!qvltest::HaveTmux()) GTEST_SKIP() << "no tmux";
  const auto before = qvltest::ReadUserData(SharedData());
  ASSERT_EQ(before.size(), 5u);
  ASSERT_EQ(before[3].SubscriberName, "Bob Miller");
  auto t = Start();
  ASSERT_TRUE(t->WaitFor("Or Press return")) << t->Screen();
  t->Type("bob miller");
  t->Press("Enter");
  ASSERT_TRUE(t->WaitFor("1: Name            Bob Miller")) << t->Screen();
  EXPECT_NE(t->Screen().find("Record number 4 out of 5"), std::string::npos) << t->Screen();
  t->Type("1");
  t->Press("M-d");
  t->Type("DELETED");
  t->Press("Enter");
  ASSERT_TRUE(t->WaitFor("1: Name            DELETED")) << t->Screen();
  t->Type("Q");
  EXPECT_EQ(t->WaitExit(), 0) << t->Screen();

  EXPECT_TRUE(IsLink(NodeLink()));
  auto after = qvltest::ReadUserData(SharedData());
  auto want = before;
  want.erase(want.begin() + 3);
  EXPECT_EQ(after, want);
  EXPECT_EQ(qvltest::ReadUserData(NodeLink()), want);  // the node sees the shared file
  EXPECT_FALSE(host::FileExists(shared + "/UserData.$$$"));
  EXPECT_FALSE(host::FileExists(board.NodeDir() + "/UserData.$$$"));
}

// An add on a full disk (a file size limit 16 bytes past the file's end) is refused on the
// screen and leaves no torn record; with room again the same add lands whole.
TEST_F(SharedBoard, AddOnAFullDiskLeavesNoTornRecord) {
  if (!qvltest::HaveTmux()) GTEST_SKIP() << "no tmux";
  const std::string bytes = host::ReadWholeFile(SharedData());
  for (bool full : {true, false}) {
    SCOPED_TRACE(full);
    auto t = Start(full ? "prlimit --fsize=" + std::to_string(bytes.size() + 16) : "");
    ASSERT_TRUE(t->WaitFor("Or Press return")) << t->Screen();
    t->Press("Enter");
    ASSERT_TRUE(t->WaitFor("Edit which Field")) << t->Screen();
    t->Type("A");
    ASSERT_TRUE(t->WaitFor("Enter Users Name")) << t->Screen();
    t->Type("alice walker");  // stored on the board as "Alice Walker"
    t->Press("Enter");
    t->Type("01/02/94");
    t->Press("Enter");
    t->Type("30");
    t->Press("Enter");
    t->Press("Enter");
    if (full) {
      ASSERT_TRUE(t->WaitFor("Not saved: ")) << t->Screen();
      EXPECT_NE(t->Screen().find("write error (error 101)"), std::string::npos) << t->Screen();
      t->Press("Enter");
    }
    ASSERT_TRUE(t->WaitFor("Edit which Field")) << t->Screen();
    t->Type("Q");
    EXPECT_EQ(t->WaitExit(), 0) << t->Screen();
    const std::string now = host::ReadWholeFile(SharedData());
    if (full) {
      EXPECT_EQ(now, bytes);
    } else {
      ASSERT_EQ(now.size(), bytes.size() + 60);
      EXPECT_EQ(now.substr(0, bytes.size()), bytes);
      EXPECT_EQ(qvltest::ReadUserData(SharedData()).back(),
                (qvl::SubscriptionRecord{"ALICE WALKER", 4, 0, "01/02/94", "02/01/94", 30}));
    }
    EXPECT_TRUE(IsLink(NodeLink()));
  }
}

}  // namespace
