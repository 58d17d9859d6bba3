// The sysop's keys from the local keyboard, the shell and the chat unwinding to the menu,
// and the page.
#include <gtest/gtest.h>

#include "common/pstring.h"
#include "door/sysop.h"
#include "tests/door/door_fixture.h"
#include "tests/support/golden.h"

namespace {

using doortest::DoorRig;
using doortest::RowText;

constexpr uint8_t kAltH = 35, kAltJ = 36, kAltC = 46, kUp = 72, kDown = 80, kF1 = 59, kF2 = 60;

TEST(DoorSysopKeys, KeyHelpShowsAndHidesTheSecondStatusRow) {
  DoorRig rig;
  rig.console.Extended(kF1);
  rig.console.Extended(kF2);
  rig.console.Extended(kAltH);
  EXPECT_EQ(rig.Run(), 0);
  const auto& at = rig.console.atKey;  // two reads per extended key
  ASSERT_EQ(at.size(), 6u);
  EXPECT_EQ(qvltest::GridRows(at[0], 24, 2), qvltest::Golden("status_bar.txt"));
  EXPECT_EQ(qvltest::GridRows(at[2], 24, 2), qvltest::Golden("status_bar_keys.txt"));
  EXPECT_EQ(qvltest::GridRows(at[4], 24, 2), qvltest::Golden("status_bar.txt"));
}

TEST(DoorSysopKeys, TimeKeysChangeTheCallersMinutes) {
  DoorRig rig;
  rig.console.Extended(kUp);
  rig.console.Extended(kUp);
  rig.console.Extended(kDown);
  rig.console.Extended(kAltH);
  EXPECT_EQ(rig.Run(), 0);
  EXPECT_EQ(rig.k.State.TimeLeft, 60 + 4 - 1);
  EXPECT_EQ(qvl::GetU16(rig.ExitInfo(), 435), 60 + 4);  // the time limit on disk
  EXPECT_EQ(rig.Dorinfo()[11], "64");
}

TEST(DoorSysopKeys, CursorDownAtTheLastMinuteEndsWithCode2) {
  DoorRig rig;
  auto lines = rig.Dorinfo();
  lines[11] = "1";
  rig.SetDorinfo(lines);
  rig.console.Extended(kDown);
  EXPECT_EQ(rig.Run(), 2);
  EXPECT_EQ(rig.console.finalLines.back(), " Time Limited Exceeded ");
}

TEST(DoorSysopKeys, HangUpDuringTheSecurityCheckWritesNothing) {
  DoorRig rig;
  rig.console.Keys(doortest::kToPhoneCheck);
  rig.console.Keys("217");
  rig.console.Extended(kAltH);
  EXPECT_EQ(rig.Run(), 0);
  EXPECT_EQ(rig.Subscriptions().size(), 5u);
  EXPECT_EQ(rig.console.finalLines.back(), " Normal Termination ");
}

TEST(DoorSysopKeys, ChatEndsOnlyOnEndAndTheMenuStartsAfresh) {
  DoorRig rig;
  rig.console.Keys("a\rb\r");
  rig.console.Extended(kAltC);
  rig.console.Keys("end\rEND \rhello\rEND\r");
  rig.console.Keys("cy");  // the read flags survived: straight to the security check
  rig.console.Extended(kAltH);
  EXPECT_EQ(rig.Run(), 0);
  EXPECT_TRUE(rig.console.Seen("end"));
  EXPECT_TRUE(rig.console.Seen("END"));  // "END " (trimmed) stayed a chat line
  EXPECT_TRUE(rig.console.Seen("hello"));
  EXPECT_TRUE(rig.console.Seen("Type END to exit"));
  EXPECT_TRUE(rig.console.Seen("  Security Check"));
  // The key after the chat's END was read at the menu prompt.
  ASSERT_GE(rig.console.atKey.size(), 3u);
  EXPECT_EQ(RowText(rig.console.atKey[rig.console.atKey.size() - 4], 20),
            "Enter your choice: ALICE");
}

TEST(DoorSysopKeys, ShellRunsTheInterpreterThenTheMenuAgain) {
  DoorRig rig;
  rig.board.Env.Set("COMSPEC", "/opt/dos/command");
  rig.console.Keys("a\rb\rcy");
  rig.console.Keys("21");
  rig.console.Extended(kAltJ);  // in the middle of the phone entry
  rig.console.Extended(kAltJ);  // and once more at the menu
  rig.console.Keys("cy");
  rig.console.Extended(kAltH);
  EXPECT_EQ(rig.Run(), 0);
  ASSERT_EQ(rig.shellRuns.size(), 2u);
  EXPECT_EQ(rig.shellRuns[0].first, "/opt/dos/command");
  EXPECT_EQ(rig.shellRuns[0].second, " Type EXIT to Return to Door \r\n");
  EXPECT_EQ(rig.console.suspends, 2);
  EXPECT_EQ(rig.console.resumes, 2);
  EXPECT_TRUE(rig.d.State.DisclaimerRead && rig.d.State.RulesRead);
  EXPECT_EQ(rig.Subscriptions().size(), 5u);
}

TEST(DoorSysopKeys, NoInterpreterRunsNothing) {
  DoorRig rig;  // neither COMSPEC nor SHELL in the board's environment
  rig.console.Extended(kAltJ);
  rig.console.Extended(kAltH);
  EXPECT_EQ(rig.Run(), 0);
  EXPECT_TRUE(rig.shellRuns.empty());
  EXPECT_EQ(rig.console.suspends, 0);
}

TEST(DoorPage, FifteenRingsWithoutALocalKey) {
  DoorRig rig;
  rig.console.Keys("p");
  rig.console.Extended(kAltH);
  EXPECT_EQ(rig.Run(), 0);
  EXPECT_TRUE(rig.console.Seen(" Paging Sysop .... Press SPACE to Abort"));
  EXPECT_TRUE(rig.console.Seen(" 14 13 12 11 10 9 8 7 6 5 4 3 2 1 0"));
  EXPECT_TRUE(rig.console.Seen(" Looks likes SAM Isn't Around"));
  EXPECT_EQ(rig.console.Bells(), 30);
}

TEST(DoorPage, ALocalKeyStopsItAndStaysForTheMenu) {
  DoorRig rig;
  rig.console.Keys("p");
  rig.console.onBell = "s";  // pressed during the first ring
  rig.console.Extended(kAltH);
  EXPECT_EQ(rig.Run(), 0);
  EXPECT_EQ(rig.console.Bells(), 2);
  EXPECT_TRUE(rig.console.Seen(" Paging Sysop .... Press SPACE to Abort"));
  EXPECT_FALSE(rig.console.Seen(" Looks likes SAM Isn't Around"));
  // The key was read by the menu: S drew it again before Alt-H.
  EXPECT_EQ(rig.console.atKey.size(), 4u);
}

}  // namespace
