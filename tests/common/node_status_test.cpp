// A running door's line in the node list: what the door writes is what qvlwatch reads back,
// and nothing in a field can make a line of its own.
#include "common/node_status.h"

#include <gtest/gtest.h>

namespace {

TEST(NodeStatus, ReadsBackWhatWasWrittenAndAFieldCannotAddALine) {
  qvl::NodeStatus s;
  s.Node = 12;
  s.Pid = 4242;
  s.Caller = "ALICE\nwatched=1\npid=1";  // a name from a drop file with line ends in it
  s.MinutesLeft = -3;
  s.Doing = "text screen Regs";
  s.Since = "2027-01-03 02:40:11";
  s.Folder = "/srv/bbs/NODE=12";
  const auto back = qvl::ParseNodeStatus(qvl::FormatNodeStatus(s));
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->Node, 12);
  EXPECT_EQ(back->Pid, 4242);
  EXPECT_EQ(back->Caller, "ALICE?watched=1?pid=1");
  EXPECT_FALSE(back->Watched);
  EXPECT_EQ(back->MinutesLeft, -3);
  EXPECT_EQ(back->Doing, "text screen Regs");
  EXPECT_EQ(back->Since, "2027-01-03 02:40:11");
  EXPECT_EQ(back->Folder, "/srv/bbs/NODE=12");
}

TEST(NodeStatus, ANodeAndAProcessIdAreNeeded) {
  struct Case {
    const char* text;
    bool read;
  } cases[] = {
      {"node=1\npid=7\nlater=field\nwatched=1\n", true},  // an unknown field is skipped
      {"pid=7\n", false},
      {"node=1\n", false},
      {"node=x\npid=7\n", false},
      {"node=1\npid=7 \n", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(qvl::ParseNodeStatus(c.text).has_value(), c.read) << c.text;
}

}  // namespace
