// The door run's record for the system log: how each kind of run ended, in one line.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "door/run_record.h"
#include "host/files.h"
#include "tests/door/door_fixture.h"

namespace {

using doortest::DoorRig;

constexpr uint8_t kAltH = 35;

TEST(DoorRunRecord, SaysHowTheRunEnded) {
  struct Case {
    const char* name;
    std::vector<std::string> params;
    std::function<void(DoorRig&)> setUp;
    std::string record;
  };
  const auto signUp = [](DoorRig& rig) {
    rig.console.Keys(doortest::kToPhoneCheck);
    rig.console.Keys(doortest::kAlicePhone);
    rig.console.Keys("y");
  };
  const std::string alice = "node 1, caller \"ALICE WALKER\": ";
  const Case cases[] = {
      {"sign-up", {"30"}, signUp, alice + "signed up, expires 04/14/24; exit code 0"},
      {"duplicate",
       {},
       [&](DoorRig& rig) {
         auto recs = rig.Subscriptions();
         recs.push_back({"ALICE WALKER", 4, 30, "01/01/24", "12/31/24", 365});
         qvltest::WriteUserData(rig.Node("UserData.Dat"), recs);
         signUp(rig);
       },
       alice + "refused as a duplicate; exit code 0"},
      {"caller's hang-up",
       {},
       [](DoorRig& rig) { rig.console.Keys("hy"); },
       alice + "the caller hung up; exit code 0"},
      {"sysop's hang-up",
       {},
       [](DoorRig& rig) { rig.console.Extended(kAltH); },
       alice + "hung up by the sysop; exit code 0"},
      {"store failure",
       {},
       [&](DoorRig& rig) {
         std::filesystem::remove(rig.Node("UserData.Dat"));
         std::filesystem::create_directory(rig.Node("UserData.Dat"));
         signUp(rig);
       },
       alice + "fault, reported in PROG_ERR.LOG; exit code 102"},
      {"no phone number on file",
       {},
       [&](DoorRig& rig) {
         std::filesystem::remove_all(rig.board.SystemDir());
         auto exitInfo = rig.ExitInfo();
         std::fill(exitInfo.begin() + 241 + 78, exitInfo.begin() + 241 + 104, 0);
         host::WriteFileAtomic(rig.Node("EXITINFO.BBS"),
                               std::string(exitInfo.begin(), exitInfo.end()));
         rig.console.Keys(doortest::kToPhoneCheck);
       },
       alice + "sign-up refused: no phone number on file; exit code 0"},
      {"sign-up without the phone check",
       {"30"},
       [](DoorRig& rig) {
         rig.board.Env.Set("QVL_PHONE_CHECK", "Off");
         rig.console.Keys(doortest::kToPhoneCheck);
       },
       alice + "signed up, expires 04/14/24; phone check off; exit code 0"},
      {"no drop file",
       {},
       [](DoorRig& rig) { std::filesystem::remove(rig.Node("DORINFO1.DEF")); },
       "node 1, caller unknown: no drop files found; exit code 5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DoorRig rig(c.params);
    c.setUp(rig);
    const int code = rig.Run();
    EXPECT_EQ(door::RunRecord(rig.d, code), c.record);
  }
}

}  // namespace
