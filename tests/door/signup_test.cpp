// The menu, the questionnaire and the sign-up, driven from the local keyboard.
#include <gtest/gtest.h>

#include <filesystem>

#include "door/menu.h"
#include "door/signup.h"
#include "tests/door/door_fixture.h"
#include "tests/support/golden.h"

namespace {

using doortest::DoorRig;
using doortest::RowText;

constexpr uint8_t kAltH = 35;

bool FlagA8(const std::vector<uint8_t>& exitInfo) { return (exitInfo[361] & 0x80) != 0; }

TEST(DoorMenu, ScreenAsTheCallerAndSysopSeeIt) {
  DoorRig rig;
  rig.console.Keys("x");
  rig.console.Extended(kAltH);
  EXPECT_EQ(rig.Run(), 0);
  ASSERT_FALSE(rig.console.atKey.empty());
  const host::Grid& g = rig.console.atKey.front();
  EXPECT_EQ(qvltest::GridRows(g, 1, 20), qvltest::Golden("menu.txt"));
  EXPECT_EQ(g.at(1, 1).attr, 0x1E);  // yellow on blue bar, 79 wide
  EXPECT_EQ(g.at(79, 1).attr, 0x1E);
  EXPECT_NE(g.at(80, 1).attr, 0x1E);
  EXPECT_EQ(g.at(1, 20).attr, 0x0E);  // the prompt in yellow
  EXPECT_EQ(g.at(20, 20).ch, 'A');
  EXPECT_EQ(g.cursorCol, 26);  // after "ALICE "
}

TEST(DoorMenu, KeysOfEitherCaseAndHiddenChoices) {
  DoorRig rig;
  // Unknown keys are ignored without echo; s redraws; A and b read the texts.
  rig.console.Keys("xsA\rb\r");
  rig.console.Extended(kAltH);
  EXPECT_EQ(rig.Run(), 0);
  EXPECT_TRUE(rig.d.State.DisclaimerRead);
  EXPECT_TRUE(rig.d.State.RulesRead);
  ASSERT_GE(rig.console.atKey.size(), 3u);
  // After x nothing changed on screen; after s the menu is there again.
  EXPECT_EQ(RowText(rig.console.atKey[1], 20), "Enter your choice: ALICE");
  EXPECT_EQ(RowText(rig.console.atKey[2], 20), "Enter your choice: ALICE");
}

TEST(DoorMenu, HangUpAsksFirst) {
  DoorRig rig;
  rig.console.Keys("hnh");  // N stays in the menu, then h again
  rig.console.Keys("Y");
  EXPECT_EQ(rig.Run(), 0);
  EXPECT_TRUE(rig.console.Seen("Enter your choice: ALICE H"));
  EXPECT_EQ(rig.console.finalLines.back(), " Normal Termination ");
}

TEST(DoorQuestionnaire, ReadFlagsAndAnswer) {
  const std::string noDidnt = " No You didn't Please go back and Do so Now";
  const std::string goBack = " Please go back and Do so Now";
  struct Case {
    std::string reads;  // menu keys before C
    char answer;
    std::string message;  // "" none
    bool phoneCheck;
  };
  const Case cases[] = {
      {"", 'y', noDidnt, false}, {"a\r", 'y', "", false},        {"b\r", 'y', "", false},
      {"a\rb\r", 'y', "", true}, {"a\rb\r", 'n', goBack, false}, {"", 'n', goBack, false},
  };
  for (const auto& c : cases) {
    DoorRig rig;
    rig.console.Keys(c.reads + "c" + c.answer);
    rig.console.Extended(kAltH);
    EXPECT_EQ(rig.Run(), 0);
    SCOPED_TRACE(c.reads + c.answer);
    EXPECT_EQ(rig.console.Seen(noDidnt), c.message == noDidnt);
    EXPECT_EQ(rig.console.Seen(goBack), c.message == goBack);
    EXPECT_EQ(rig.console.Seen("  Security Check"), c.phoneCheck);
    EXPECT_EQ(rig.Subscriptions().size(), 5u);  // nothing stored
  }
}

TEST(DoorSignup, StoresTheExactRecordAndShowsTheExpiry) {
  struct Case {
    std::vector<std::string> params;
    int16_t days;
    std::string end;
  };
  const Case cases[] = {{{}, 365, "03/15/25"},
                        {{"0"}, 0, "03/15/24"},
                        {{"abc"}, 0, "03/15/24"},
                        {{"30", "ON"}, 30, "04/14/24"}};
  for (const auto& c : cases) {
    DoorRig rig(c.params);
    rig.console.Keys(doortest::kToPhoneCheck);
    rig.console.Keys(doortest::kAlicePhone);
    rig.console.Keys("y");
    EXPECT_EQ(rig.Run(), 0);
    const auto recs = rig.Subscriptions();
    ASSERT_EQ(recs.size(), 6u);
    const std::string start = "03/15/24";
    const qvl::SubscriptionRecord want{"ALICE WALKER", qvl::sample::kSampleCaller, 30, start, c.end,
                                       c.days};
    EXPECT_EQ(recs.back(), want);
    EXPECT_TRUE(rig.console.Seen(" Your Account will Expire on " + c.end));
    EXPECT_EQ(FlagA8(rig.ExitInfo()), c.params.size() < 2);  // "ON" clears A8
    EXPECT_EQ(rig.console.finalLines.back(), " Normal Termination ");
  }
}

TEST(DoorSignup, MissingFileGetsRecordZero) {
  DoorRig rig;
  std::filesystem::remove(rig.Node("UserData.Dat"));
  rig.console.Keys(doortest::kToPhoneCheck);
  rig.console.Keys(doortest::kAlicePhone);
  rig.console.Keys("y");
  EXPECT_EQ(rig.Run(), 0);
  const auto recs = rig.Subscriptions();
  ASSERT_EQ(recs.size(), 1u);
  EXPECT_EQ(recs[0].SubscriberName, "ALICE WALKER");
}

// A sign-up that cannot be stored is never confirmed to the caller: the door tells them
// and ends with the fault report (Segment 5, the store), so the sysop learns of it.
TEST(DoorSignup, StoreFailureIsToldAndReportedNotConfirmed) {
  DoorRig rig({"30", "ON"});
  std::filesystem::remove(rig.Node("UserData.Dat"));
  std::filesystem::create_directory(rig.Node("UserData.Dat"));  // cannot be opened as a file
  rig.console.Keys(doortest::kToPhoneCheck);
  rig.console.Keys(doortest::kAlicePhone);
  rig.console.Keys("y");
  const int code = rig.Run();
  ASSERT_TRUE(rig.k.Exit.Fault);
  EXPECT_EQ(code, rig.k.Exit.Fault->Code);
  EXPECT_GE(code, 100);
  EXPECT_EQ(rig.k.Exit.Fault->Segment, door::kOpStore);
  EXPECT_TRUE(rig.console.Seen(" Your Subscription could not be saved - please tell the Sysop"));
  EXPECT_FALSE(rig.console.Seen(" Your Account will Expire on "));
  EXPECT_TRUE(FlagA8(rig.ExitInfo()));  // not signed up: A8 stays
  EXPECT_TRUE(std::filesystem::exists(rig.Node("PROG_ERR.LOG")));
}

// The caller is "ALICE WALKER": a stored name in any letter case is the same caller, one
// that differs otherwise is not.
TEST(DoorSignup, DuplicateNameIsRefusedWithoutRegardToCase) {
  struct Case {
    std::string stored;
    bool refused;
  };
  for (const Case& c :
       {Case{"ALICE WALKER", true}, Case{"Alice Walker", true}, Case{"alice walKER", true},
        Case{"ALICE WALKER ", false}, Case{"ALICE WALKERS", false}}) {
    DoorRig rig({"365", "ON"});
    auto recs = rig.Subscriptions();
    recs.insert(recs.begin() + 1,
                qvl::SubscriptionRecord{c.stored, 4, 30, "01/01/24", "12/31/24", 365});
    qvltest::WriteUserData(rig.Node("UserData.Dat"), recs);
    const std::string before = rig.board.Dir->Read("board/NODE1/UserData.Dat");
    rig.console.Keys(doortest::kToPhoneCheck);
    rig.console.Keys(doortest::kAlicePhone);
    rig.console.Keys("y");
    EXPECT_EQ(rig.Run(), 0);
    EXPECT_EQ(rig.console.Seen(" Your Name is already in the DataBase"), c.refused);
    if (c.refused) {
      EXPECT_EQ(rig.board.Dir->Read("board/NODE1/UserData.Dat"), before);
    } else {
      EXPECT_EQ(rig.Subscriptions().size(), recs.size() + 1);
    }
    EXPECT_FALSE(FlagA8(rig.ExitInfo()));  // cleared either way with ON
  }
}

TEST(DoorSignup, PhoneNumberForms) {
  struct Case {
    std::string stored1, stored2;
    bool matches;
  };
  const Case cases[] = {
      {"217-555-0175", "", true},   {"2175550175", "", true},   {"", "217-555-0175", true},
      {"(217)555-0175", "", false}, {"217-555-017", "", false}, {"21755501751", "", false},
  };
  for (const auto& c : cases) {
    DoorRig rig;
    auto users = qvl::sample::SampleUsers();
    users[qvl::sample::kSampleCaller].Phone1 = c.stored1;
    users[qvl::sample::kSampleCaller].Phone2 = c.stored2;
    qvltest::WriteUsersBbs(rig.board.SystemDir() + "/USERS.BBS", users);
    rig.console.Keys(doortest::kToPhoneCheck);
    rig.console.Keys(doortest::kAlicePhone);
    rig.console.Keys("y");
    rig.console.Extended(kAltH);  // in the next try
    EXPECT_EQ(rig.Run(), 0);
    SCOPED_TRACE(c.stored1 + "|" + c.stored2);
    EXPECT_EQ(rig.Subscriptions().size(), c.matches ? 6u : 5u);
    EXPECT_EQ(
        rig.console.Seen(" That Phone Number is not any of the Phone Numbers in your User Record"),
        !c.matches);
    EXPECT_EQ(rig.d.State.PhoneMismatch, !c.matches);
  }
}

TEST(DoorSignup, WrongNumberLoopsUntilARightOne) {
  DoorRig rig;
  rig.console.Keys(doortest::kToPhoneCheck);
  rig.console.Keys("5551234567y");                             // wrong
  rig.console.Keys(std::string(doortest::kAlicePhone) + "n");  // right number, but "not correct"
  rig.console.Keys("2175550180y");                             // phone 2
  EXPECT_EQ(rig.Run(), 0);
  EXPECT_EQ(rig.Subscriptions().size(), 6u);
  EXPECT_FALSE(rig.d.State.PhoneMismatch);
}

}  // namespace
