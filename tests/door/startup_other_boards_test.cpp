// The door's start-up on boards of today's Linux packages: DOOR32.SYS and DOOR.SYS instead
// of the RA drop files, no CONFIG.RA or USERS.BBS, the phone number sources in their order,
// the node from the command line.
#include <gtest/gtest.h>

#include <filesystem>

#include "common/dates.h"
#include "common/pstring.h"
#include "door/signup.h"
#include "door/startup.h"
#include "host/files.h"
#include "tests/door/door_fixture.h"

namespace {

using doortest::DoorRig;
using doortest::RowText;

std::string CrLf(const std::vector<std::string>& lines) {
  std::string s;
  for (const auto& l : lines) s += l + "\r\n";
  return s;
}

// A local call's DOOR.SYS (52-line form) for Alice, user 5 of the board (4 counted from 0).
std::string DoorSys(const std::string& phone1 = "217-555-0175",
                    const std::string& phone2 = "217-555-0180") {
  std::vector<std::string> l(52, "0");
  l[0] = "COM0:";
  l[3] = "2";
  l[9] = "Alice Walker";
  l[10] = "Springfield";
  l[11] = phone1;
  l[12] = phone2;
  l[14] = "25";
  l[18] = "45";
  l[19] = "GR";
  l[20] = "24";
  l[25] = "5";
  l[34] = "Sam Sysop";
  return CrLf(l);
}

// A board of another package: the node folder without the RA drop files, no RA folder.
void WithoutRaFiles(DoorRig& rig) {
  std::filesystem::remove_all(rig.board.SystemDir());
  std::filesystem::remove(rig.Node("DORINFO1.DEF"));
  std::filesystem::remove(rig.Node("EXITINFO.BBS"));
}

bool HasLine(const std::vector<std::string>& lines, const std::string& part) {
  for (const auto& l : lines)
    if (l.find(part) != std::string::npos) return true;
  return false;
}

TEST(DoorDropFiles, DoorSysBoardWithoutRaFolderSignsUp) {
  DoorRig rig;
  WithoutRaFiles(rig);
  host::WriteFileAtomic(rig.Node("DOOR.SYS"), DoorSys());
  const auto before = rig.Subscriptions();
  rig.console.Keys(doortest::kToPhoneCheck);
  rig.console.Keys(doortest::kAlicePhone);
  rig.console.Keys("y");
  EXPECT_EQ(rig.Run(), 0);
  const auto recs = rig.Subscriptions();
  ASSERT_EQ(recs.size(), before.size() + 1);
  const qvl::SubscriptionRecord want{
      "Alice Walker", 4, 25, "03/15/24", qvl::AddDaysToDate("03/15/24", 1, 365), 365};
  EXPECT_EQ(recs.back(), want);
  EXPECT_TRUE(HasLine(rig.errorLines, "qvldoor: CONFIG.RA: not found in " + rig.board.NodeDir()));
  EXPECT_TRUE(HasLine(rig.errorLines, "qvldoor: USERS.BBS: not found at "));
  EXPECT_EQ(rig.errorLines.size(), 2u);
  EXPECT_EQ(rig.k.State.Node, 2);
  EXPECT_FALSE(std::filesystem::exists(rig.Node("EXITINFO.BBS")));
}

TEST(DoorDropFiles, NoPhoneNumberAnywhereEndsWithOneLineNothingStored) {
  DoorRig rig({"30", "ON"});
  WithoutRaFiles(rig);
  host::WriteFileAtomic(rig.Node("door32.sys"),
                        CrLf({"0", "0", "0", "Mystic", "1", "", "alicew", "20", "60", "1", "1"}));
  const std::string before = host::ReadWholeFile(rig.Node("UserData.Dat"));
  rig.console.Keys(doortest::kToPhoneCheck);
  EXPECT_EQ(rig.Run(), 0);
  const std::string told = door::kNoPhoneText;
  EXPECT_TRUE(rig.console.Seen(told.substr(0, told.size() - 1)));  // rows without trailing blanks
  EXPECT_FALSE(rig.console.Seen(" Enter one of the Phone Numbers you Logged On With  ("));
  const std::string reason =
      "qvldoor: sign-up refused: no phone number on file for alicew (USERS.BBS not found, no "
      "DOOR.SYS)";
  EXPECT_EQ(rig.errorLines.back(), reason);
  EXPECT_TRUE(HasLine(rig.console.finalLines, reason));
  EXPECT_EQ(rig.console.finalLines.back(), " Normal Termination ");
  EXPECT_EQ(host::ReadWholeFile(rig.Node("UserData.Dat")), before);
}

// USERS.BBS first, then the user record in EXITINFO.BBS, then DOOR.SYS: the first that has
// a number gives both.
TEST(DoorDropFiles, PhoneSourcesInTheirOrder) {
  DoorRig rig;
  auto users = qvl::sample::SampleUsers();
  auto exitInfo = rig.ExitInfo();
  auto phones = [&] {
    door::ReadDoorConfig(rig.d);
    door::ReadLoginInfo(rig.d);
    door::ReadCallerPhones(rig.d);
    return rig.d.State.Phone1 + "|" + rig.d.State.Phone2 + "|" + rig.d.State.NoPhoneReason;
  };
  EXPECT_EQ(phones(), "217-555-0175|217-555-0180|");

  users[qvl::sample::kSampleCaller].Phone1 = users[qvl::sample::kSampleCaller].Phone2 = "";
  qvltest::WriteUsersBbs(rig.board.SystemDir() + "/USERS.BBS", users);
  qvl::PutPString(exitInfo, 241 + 91, 12, "312-555-0199");
  qvl::PutPString(exitInfo, 241 + 78, 12, "");
  host::WriteFileAtomic(rig.Node("EXITINFO.BBS"), std::string(exitInfo.begin(), exitInfo.end()));
  EXPECT_EQ(phones(), "|312-555-0199|");

  qvl::PutPString(exitInfo, 241 + 91, 12, "");
  host::WriteFileAtomic(rig.Node("EXITINFO.BBS"), std::string(exitInfo.begin(), exitInfo.end()));
  host::WriteFileAtomic(rig.Node("door.sys"), DoorSys("", "415-555-0111"));
  EXPECT_EQ(phones(), "|415-555-0111|");

  std::filesystem::remove(rig.Node("door.sys"));
  EXPECT_EQ(phones(), "||USERS.BBS record 4 holds none, EXITINFO.BBS holds none, no DOOR.SYS");
  EXPECT_TRUE(rig.errorLines.empty());  // both board files were there
}

TEST(DoorDropFiles, NodeTwoFromItsDorinfoWithTheStatusBar) {
  DoorRig rig({"-N", "2", "30"});
  std::filesystem::rename(rig.Node("DORINFO1.DEF"), rig.Node("DORINFO2.DEF"));
  rig.console.Extended(35);  // Alt-H
  EXPECT_EQ(rig.Run(), 0);
  EXPECT_EQ(door::SubscriptionLengthText(rig.d), "30");
  EXPECT_EQ(rig.k.State.NodeChar, '2');
  ASSERT_FALSE(rig.console.atKey.empty());
  EXPECT_NE(RowText(rig.console.atKey.back(), 25).find("[Line 2]"), std::string::npos);
}

TEST(DoorDropFiles, MissingDropFilesSayWhereTheDoorLooked) {
  DoorRig rig({"-N", "3"});
  EXPECT_EQ(rig.Run(), 5);  // DORINFO3.DEF is not there, nor any other drop file
  ASSERT_EQ(rig.errorLines.size(), 1u);
  EXPECT_EQ(rig.errorLines[0], "qvldoor: no drop files in " + rig.board.NodeDir() +
                                   ": looked for DORINFO3.DEF with EXITINFO.BBS, DOOR32.SYS, "
                                   "DOOR.SYS");
  EXPECT_EQ(rig.console.finalLines.back(), " Dorinfo1.def Not Found ");
}

}  // namespace
