// The kit state a DOOR32.SYS or DOOR.SYS call gives, with no EXITINFO.BBS beside it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/pstring.h"
#include "doorkit/drop_caller.h"
#include "doorkit/drop_files.h"
#include "doorkit/drop_init.h"
#include "tests/doorkit/drop_fixture.h"
#include "tests/doorkit/kit_fixture.h"

namespace {

using droptest::DoorSys52;
using droptest::Lines;

TEST(InitDoorFrom, KitStateWithoutExitinfo) {
  kit1test::KitRig r;
  qvltest::TempDir dir;
  int shown = 0;
  r.k.Hooks.ShowCallerInfo = [&](kit::Kit&) { ++shown; };
  const kit::DropCaller c = kit::ParseDoorSys(Lines(DoorSys52(), "\r\n"));
  kit::InitDoorFrom(r.k, kit::DropKind::kDoorSys, c, dir.Path(), 0);
  const auto& s = r.k.State;
  EXPECT_EQ(s.Drop, kit::DropKind::kDoorSys);
  EXPECT_EQ(s.DropPath, dir.Path() + "\\");
  EXPECT_EQ(s.Node, 2);
  EXPECT_EQ(s.NodeChar, '2');
  EXPECT_EQ(s.UserName, "Alice Walker");
  EXPECT_EQ(s.UserFirst, "Alice");
  EXPECT_EQ(s.SysopFirst, "Sam");
  EXPECT_FALSE(s.LocalMode);
  EXPECT_EQ(s.PageLength, 24);
  EXPECT_EQ(s.FlagText[0], "--------");
  EXPECT_EQ(shown, 1);
  // The image the text screens' codes read carries the drop file's data.
  EXPECT_EQ(qvl::GetPString(s.ExitInfo, 241 + 78, 12), "217-555-0175");
  EXPECT_EQ(qvl::GetU16(s.ExitInfo, 445), 4);
  EXPECT_EQ(qvl::GetPString(s.ExitInfo, 426, 8), "03-07-94");  // the rig's today

  // Flags and time touch no file: the folder stays empty.
  kit::SetUserFlag(r.k, 8, 2);
  kit::AdjustTime(r.k, 2);
  EXPECT_EQ(s.TimeLeft, 62);
  EXPECT_TRUE(std::filesystem::is_empty(dir.Path()));

  kit::InitDoorFrom(r.k, kit::DropKind::kDoorSys, c, "", 7);  // the command line's node
  EXPECT_EQ(r.k.State.Node, 7);
}

}  // namespace
