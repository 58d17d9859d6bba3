#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "editor/rebuild.h"
#include "editor/record_edit.h"
#include "host/files.h"
#include "tests/editor/editor_fixture.h"

namespace {

using qvltest::Sub;

struct Rebuild : qvltest::EditorFixture {
  std::vector<qvl::SubscriptionRecord> Numbered(int n) {
    std::vector<qvl::SubscriptionRecord> recs;
    for (int i = 0; i < n; ++i)
      recs.push_back(
          Sub("USER " + std::to_string(i), "01/01/94", 365, "01/01/95", static_cast<uint16_t>(i)));
    return recs;
  }
  void RunRebuild() {
    InitScreens();
    qvl::editor::RemoveDeleted(*ed);
  }
  std::string Row2() { return qvltest::RecordingConsole::Row(ed->win.grid, 2); }
};

TEST_F(Rebuild, QuitRemovesExactlyTheDeletedRecordsInOrder) {
  auto recs = Numbered(10);
  recs[2].SubscriberName = "DELETED";
  recs[5].SubscriberName = "DELETED";
  Data(recs);
  // A leftover copy from an interrupted run holds more records than are kept.
  qvltest::WriteUserData(dir.File("UserData.$$$"), Numbered(12));
  con->Keys("\rQ");
  EXPECT_EQ(Run(), 0);
  auto kept = Records();
  std::vector<qvl::SubscriptionRecord> want;
  for (int i : {0, 1, 3, 4, 6, 7, 8, 9}) want.push_back(recs[i]);
  EXPECT_EQ(kept, want);
  EXPECT_FALSE(host::FileExists(dir.File("UserData.$$$")));
  EXPECT_EQ(Row2(), " Searching for DELETED records ........" + std::string(41, ' '));
}

TEST_F(Rebuild, OnlyTheExactWordCounts) {
  Data({Sub("deleted"), Sub("DELETED "), Sub("DELETED"), Sub(" DELETED"), Sub("X")});
  RunRebuild();
  auto kept = Records();
  ASSERT_EQ(kept.size(), 4u);
  EXPECT_EQ(kept[0].SubscriberName, "deleted");
  EXPECT_EQ(kept[1].SubscriberName, "DELETED ");
  EXPECT_EQ(kept[2].SubscriberName, " DELETED");
}

TEST_F(Rebuild, AllDeletedLeavesAnEmptyFile) {
  Data({Sub("DELETED"), Sub("DELETED")});
  RunRebuild();
  EXPECT_EQ(host::FileSize(DataPath()), 0);
  // The next run can still start, and adds to it.
  NewEditor();
  con->Keys(
      "\rA"
      "Ann Lee\r"
      "01/01/95\r"
      "5\r"
      "\r"
      "Q");
  EXPECT_EQ(Run(), 0);
  ASSERT_EQ(Records().size(), 1u);
}

TEST_F(Rebuild, KeepsEveryRecordAndFileNameOfAnotherSpelling) {
  auto recs = Numbered(3);
  qvltest::WriteUserData(dir.File("USERDATA.DAT"), recs);
  RunRebuild();
  EXPECT_EQ(qvltest::ReadUserData(dir.File("USERDATA.DAT")), recs);
  EXPECT_FALSE(host::FileExists(dir.File("UserData.$$$")));
}

// A door on another node appends while the editor rewrites its selected record: every
// appended record survives and the rewrite lands on its own record only.
TEST_F(Rebuild, SavesAndAppendsOfAnotherProcessLoseNothing) {
  Data(Numbered(3));
  constexpr int kAppends = 200;
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    for (int i = 0; i < kAppends; ++i) qvl::StoreSubscription(Sub("DOOR " + std::to_string(i)));
    _exit(0);
  }
  InitScreens();
  ed->Selected = 1;
  for (int i = 0; i < kAppends; ++i) {
    ed->ShownName = "SAVED " + std::to_string(i);
    qvl::editor::SaveSelected(*ed);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  auto recs = Records();
  ASSERT_EQ(recs.size(), 3u + kAppends);
  EXPECT_EQ(recs[1].SubscriberName, "SAVED " + std::to_string(kAppends - 1));
  EXPECT_EQ(recs[1].UsersRecordNo, 1);
  for (int i = 0; i < kAppends; ++i)
    EXPECT_EQ(recs[3 + i].SubscriberName, "DOOR " + std::to_string(i));
}

}  // namespace
