// qvledit as the sysop meets it: the built binary in a real terminal on a board tree.
#include <gtest/gtest.h>
#include <signal.h>

#include <fstream>
#include <string>
#include <vector>

#include "host/files.h"
#include "tests/editor/editor_fixture.h"
#include "tests/support/board.h"
#include "tests/support/log_capture.h"
#include "tests/support/tmux_session.h"

namespace {

using qvltest::Sub;

const std::string kEditor = QVL_BUILD_DIR "/qvledit";

struct EditorE2e : ::testing::Test {
  qvltest::TestBoard board = qvltest::MakeSampleBoard();
  qvltest::LogCapture syslog;  // the system log, switched on for every run
  std::string DataPath() const { return board.NodeDir() + "/UserData.Dat"; }
  std::unique_ptr<qvltest::TmuxSession> Start(bool direct = false) {
    std::vector<std::string> env = board.EnvStrings();
    env.push_back("TERM=xterm");
    for (const std::string& v : syslog.EnvStrings()) env.push_back(v);
    return std::make_unique<qvltest::TmuxSession>(kEditor, board.NodeDir(), env, direct);
  }
};

TEST(EditorCommandLine, HelpAndVersionPrintAndExit) {
  std::string help = qvltest::RunCommand(qvltest::ShellQuote(kEditor) + " --help; echo rc=$?");
  EXPECT_NE(help.find("Usage: qvledit"), std::string::npos);
  EXPECT_NE(help.find("QVL_DRIVE_X"), std::string::npos);
  EXPECT_NE(help.find("103"), std::string::npos);
  EXPECT_NE(help.find("rc=0"), std::string::npos);
  std::string version =
      qvltest::RunCommand(qvltest::ShellQuote(kEditor) + " --version </dev/null; echo rc=$?");
  EXPECT_EQ(version, "qvledit " QVL_VERSION "\nrc=0\n");
}

TEST_F(EditorE2e, MissingFileEndsWith103AndTheLineStaysOnScreen) {
  host::DeleteFile(DataPath());
  auto t = Start();
  ASSERT_TRUE(t->WaitFor("Or Press return to go to end of Database")) << t->Screen();
  t->Press("Enter");
  EXPECT_EQ(t->WaitExit(), 103);
  EXPECT_NE(t->Screen().find("  UserData.DAT Not Found"), std::string::npos) << t->Screen();
}

TEST_F(EditorE2e, SysopSearchesEditsAddsAndQuits) {
  qvltest::WriteUserData(DataPath(),
                         {Sub("ANN LEE"), Sub("JOHN SMITH"), Sub("DELETED"), Sub("SMITHERS, ANN"),
                          Sub("LAST ONE", "01/01/94", 365, "x", 3, 20)});
  auto t = Start();
  ASSERT_TRUE(t->WaitFor("Or Press return")) << t->Screen();
  // A partial name selects the first record that contains it.
  t->Type("smi");
  t->Press("Enter");
  ASSERT_TRUE(t->WaitFor("1: Name            JOHN SMITH")) << t->Screen();
  EXPECT_NE(t->Screen().find("Record number 2 out of 5 in UserDataBase"), std::string::npos);
  // A change dropped with N.
  t->Type("1");
  t->Press("M-d");
  t->Type("CHANGED");
  t->Press("Enter");
  ASSERT_TRUE(t->WaitFor("1: Name            CHANGED")) << t->Screen();
  t->Type("N");
  ASSERT_TRUE(t->WaitFor("Or Press return")) << t->Screen();
  // Enter alone: the last record.
  t->Press("Enter");
  ASSERT_TRUE(t->WaitFor("Record number 5 out of 5 in UserDataBase")) << t->Screen();
  // Command 3 recomputes the expiration date.
  t->Type("3");
  t->Press("M-d");
  t->Type("400");
  t->Press("Enter");
  ASSERT_TRUE(t->WaitFor("4: Expiration Date 02/05/95")) << t->Screen();
  // An add with a name from USERS.BBS, then one that is not there.
  t->Type("A");
  ASSERT_TRUE(t->WaitFor("Enter Users Name")) << t->Screen();
  t->Type("Bob Miller");
  t->Press("Enter");
  t->Type("01/02/94");
  t->Press("Enter");
  t->Type("30");
  t->Press("Enter");
  ASSERT_TRUE(t->WaitFor("Users Expiration Date is - Correct if Needed 02/01/94")) << t->Screen();
  t->Press("Enter");
  ASSERT_TRUE(t->WaitFor("Record number 6 out of 5 in UserDataBase")) << t->Screen();
  t->Type("A");
  ASSERT_TRUE(t->WaitFor("Enter Users Name")) << t->Screen();
  t->Type("Nobody Here");
  t->Press("Enter");
  t->Type("01/02/94");
  t->Press("Enter");
  t->Press("Enter");
  t->Press("Enter");
  ASSERT_TRUE(t->WaitFor("Users Name Not Found in Users.BBS  - ABORTING")) << t->Screen();
  ASSERT_TRUE(t->WaitFor("Edit which Field")) << t->Screen();
  // Q keeps the change and removes the DELETED record, keeping the order.
  t->Type("Q");
  EXPECT_EQ(t->WaitExit(), 0) << t->Screen();
  EXPECT_NE(t->Screen().find(" Searching for DELETED records ....."), std::string::npos)
      << t->Screen();
  auto recs = qvltest::ReadUserData(DataPath());
  ASSERT_EQ(recs.size(), 5u);
  EXPECT_EQ(recs[0].SubscriberName, "ANN LEE");
  EXPECT_EQ(recs[1].SubscriberName, "JOHN SMITH");
  EXPECT_EQ(recs[2].SubscriberName, "SMITHERS, ANN");
  EXPECT_EQ(recs[3], (qvl::SubscriptionRecord{"LAST ONE", 3, 20, "01/01/94", "02/05/95", 400}));
  EXPECT_EQ(recs[4], (qvl::SubscriptionRecord{"BOB MILLER", 5, 0, "01/02/94", "02/01/94", 30}));
  // The system log has the add, the save that changed a record and the rebuild; the
  // dropped change and the refused add left nothing.
  EXPECT_EQ(syslog.Texts("qvledit"),
            (std::vector<std::string>{
                "record 6 added: \"BOB MILLER\" 01/02/94 to 02/01/94, 30 days, user record 5",
                "record 5 saved: \"LAST ONE\" 01/01/94 to 02/05/95, 400 days",
                "rebuilt UserData.Dat: 1 DELETED record(s) removed, 5 kept"}));
}

// True while the process exists and has not ended (a zombie that tmux has not reaped yet
// under load has ended).
bool Alive(pid_t pid) {
  if (kill(pid, 0) != 0) return false;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return false;  // reaped since the kill(0)
  auto close = line.rfind(')');
  return close == std::string::npos || close + 2 >= line.size() || line[close + 2] != 'Z';
}

// Killing the editor at any moment of the rebuild leaves UserData.Dat whole: the old file
// or the new one, never a missing or partial one.
TEST_F(EditorE2e, KillDuringRebuildLeavesOldOrNewFileWhole) {
  std::vector<qvl::SubscriptionRecord> recs, kept;
  for (int i = 0; i < 32000; ++i) {
    recs.push_back(Sub(i % 3 == 1 ? "DELETED" : "USER " + std::to_string(i)));
    if (i % 3 != 1) kept.push_back(recs.back());
  }
  qvltest::WriteUserData(DataPath(), recs);
  const std::string oldBytes = host::ReadWholeFile(DataPath());
  for (int delayMs : {0, 5, 20, 50, 100}) {
    auto t = Start(true);
    ASSERT_TRUE(t->WaitFor("Or Press return")) << t->Screen();
    t->Press("Enter");
    ASSERT_TRUE(t->WaitFor("Edit which Field")) << t->Screen();
    pid_t pid = t->Pid();
    ASSERT_GT(pid, 0);
    t->Type("Q");
    if (delayMs > 0) usleep(delayMs * 1000);
    kill(pid, SIGKILL);
    // Wait until the process is gone (tmux may not learn a status when the kill and the
    // program's own end cross).
    for (int i = 0; i < 500 && Alive(pid); ++i) usleep(10000);
    ASSERT_FALSE(Alive(pid)) << "still running after the kill";
    std::string now = host::ReadWholeFile(DataPath());
    if (now != oldBytes) {
      ASSERT_EQ(qvltest::ReadUserData(DataPath()), kept) << "killed after " << delayMs << " ms";
      qvltest::WriteUserData(DataPath(), recs);
    }
  }
}

}  // namespace
