// The door's command line: -D and -N before, between or after the two parameters, and the
// lines that refuse a command line the door cannot follow.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "door/command_line.h"
#include "door/termination.h"
#include "tests/door/door_fixture.h"

namespace {

using doortest::DoorRig;

TEST(DoorCommandLine, OptionsAndTheirErrors) {
  const auto o = door::ParseDoorCommandLine({"30", "-n3", "ON", "-D", "/srv/node3"});
  EXPECT_EQ(o.Node, 3);
  EXPECT_EQ(o.DropPath, "/srv/node3");
  EXPECT_EQ(o.Params, (std::vector<std::string>{"30", "ON"}));
  EXPECT_EQ(door::ParseDoorCommandLine({"--", "-N", "2", "-X"}).Params,
            (std::vector<std::string>{"-N", "2", "-X"}));
  // A dash and a digit, or a dash alone, is a parameter: only '-' or "--" and a letter is
  // an option.
  EXPECT_EQ(door::ParseDoorCommandLine({"-5", "-", "--1"}).Params,
            (std::vector<std::string>{"-5", "-", "--1"}));
  EXPECT_EQ(door::ParseDoorCommandLine({"30", "--node", "2"}).Error,
            "option --node is not one of the door's (-D PATH, -N NODE; -- ends them)");
  for (const std::vector<std::string>& bad : {std::vector<std::string>{"-N", "0"},
                                              {"-N256"},
                                              {"-N", "two"},
                                              {"-D"},
                                              {"30", "-N"},
                                              {"-X"},
                                              {"--node", "2"},
                                              {"30", "ON", "-x"}}) {
    DoorRig rig(bad);
    const auto exitInfo = rig.ExitInfo();
    EXPECT_EQ(rig.Run(), door::kExitBadCommandLine) << bad[0];
    ASSERT_EQ(rig.errorLines.size(), 1u);
    EXPECT_NE(rig.errorLines[0].find("the door does not start"), std::string::npos);
    EXPECT_FALSE(rig.console.Seen("Enter your choice: ALICE"));
    EXPECT_EQ(rig.ExitInfo(), exitInfo);
  }
}

}  // namespace
