// The drop files of today's Linux boards: DOOR32.SYS and DOOR.SYS as the packages write them
// (CR LF or LF, short files, junk numbers), the node character rule, which drop files the
// door takes from a folder, and the kit state a DOOR32.SYS or DOOR.SYS call gives.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "common/pstring.h"
#include "doorkit/drop_caller.h"
#include "doorkit/drop_choice.h"
#include "doorkit/drop_files.h"
#include "doorkit/drop_init.h"
#include "doorkit/drop_text.h"
#include "doorkit/fossil.h"
#include "tests/doorkit/kit1_fixture.h"

namespace {

std::string Lines(const std::vector<std::string>& lines, const std::string& end) {
  std::string s;
  for (const auto& l : lines) s += l + end;
  return s;
}

// A telnet node's DOOR32.SYS: comm type 2, the socket's descriptor, then the caller.
const std::vector<std::string> kDoor32Telnet = {
    "2", "5", "38400", "Mystic BBS v1.12 A48", "7", "Alice Walker", "alicew", "30", "60", "1", "3"};

// The 52-line DOOR.SYS of a telnet node (the board keeps its own user base).
std::vector<std::string> DoorSys52() {
  return {"COM1:",
          "38400",
          "8",
          "2",
          "38400",
          "Y",
          "N",
          "Y",
          "Y",
          "Alice Walker",
          "Springfield",
          "217-555-0175",
          "217-555-0180",
          "SECRET",
          "30",
          "112",
          "03-14-24",
          "3600",
          "60",
          "GR",
          "24",
          "N",
          "",
          "",
          "01-01-99",
          "5",
          "Z",
          "0",
          "0",
          "0",
          "999999",
          "01-01-80",
          "/sbbs/data/",
          "/sbbs/data/",
          "Sam Sysop",
          "alicew",
          "00:00",
          "Y",
          "N",
          "Y",
          "7",
          "0",
          "03-14-24",
          "10:30",
          "09:00",
          "9999",
          "0",
          "0",
          "0",
          "None",
          "0",
          "0"};
}

TEST(DropText, LinesEndInCrLfOrLfMissingOnesEmpty) {
  EXPECT_EQ(kit::DropLines("a\r\nb\nc", 4), (std::vector<std::string>{"a", "b", "c", ""}));
  EXPECT_EQ(kit::DropLines("a\r\r\n\n", 3), (std::vector<std::string>{"a\r", "", ""}));
  EXPECT_EQ(kit::DropLines("", 2), (std::vector<std::string>{"", ""}));
  EXPECT_EQ(kit::DropLines(std::string(300, 'x') + "\ny", 2)[0].size(), 255u);
  EXPECT_EQ(kit::DropLines("1\n2\n3\n", 2), (std::vector<std::string>{"1", "2"}));
}

TEST(Door32Sys, TelnetNodeAsTheBoardWritesIt) {
  for (const std::string end : {"\r\n", "\n"}) {
    const kit::DropCaller c = kit::ParseDoor32(Lines(kDoor32Telnet, end));
    EXPECT_FALSE(c.LocalMode);
    EXPECT_EQ(c.ComPort, 0);
    EXPECT_EQ(c.LineValue, "telnet:fd:5");
    EXPECT_EQ(c.BaudText, "38400 BAUD");
    EXPECT_EQ(c.UsersRecordNo, 6);  // the file counts from 1
    EXPECT_EQ(c.UserName, "alicew");
    EXPECT_EQ(c.UserFirst, "alicew");
    EXPECT_EQ(c.Security, 30);
    EXPECT_EQ(c.TimeLeft, 60);
    EXPECT_TRUE(c.Graphics);
    EXPECT_EQ(c.Node, 3);
    EXPECT_EQ(c.Phone1 + c.Phone2 + c.UserCity, "");
  }
}

// One line changed at a time and what the door makes of it.
TEST(Door32Sys, LineVariants) {
  struct Case {
    size_t line;
    std::string text;
    std::function<void(const kit::DropCaller&)> check;
  } cases[] = {
      {1, "0",
       [](auto& c) {
         EXPECT_TRUE(c.LocalMode);
         EXPECT_EQ(c.LineValue, "");
       }},
      {1, "1", [](auto& c) { EXPECT_EQ(c.LineValue, "fd:5"); }},
      {1, "3", [](auto& c) { EXPECT_TRUE(c.LocalMode); }},
      {1, "2 ", [](auto& c) { EXPECT_TRUE(c.LocalMode); }},  // junk reads as 0
      {2, " 12 ", [](auto& c) { EXPECT_EQ(c.LineValue, "telnet:fd:12"); }},
      {2, "x", [](auto& c) { EXPECT_EQ(c.LineValue, "telnet:fd:x"); }},  // a bad port value
      {5, "0", [](auto& c) { EXPECT_EQ(c.UsersRecordNo, 0); }},
      {5, "70001", [](auto& c) { EXPECT_EQ(c.UsersRecordNo, 70000 & 0xFFFF); }},
      {7, "",
       [](auto& c) {
         EXPECT_EQ(c.UserName, "Alice Walker");
         EXPECT_EQ(c.UserFirst, "Alice");
         EXPECT_EQ(c.UserLast, "Walker");
       }},
      {7, std::string(40, 'n'), [](auto& c) { EXPECT_EQ(c.UserName, std::string(35, 'n')); }},
      {8, "30x", [](auto& c) { EXPECT_EQ(c.Security, 0); }},
      {9, "-5", [](auto& c) { EXPECT_EQ(c.TimeLeft, -5); }},
      {9, "99999999999", [](auto& c) { EXPECT_EQ(c.TimeLeft, 0); }},
      {10, "0", [](auto& c) { EXPECT_FALSE(c.Graphics); }},
      {10, "3", [](auto& c) { EXPECT_TRUE(c.Graphics); }},
      {10, "ANSI", [](auto& c) { EXPECT_FALSE(c.Graphics); }},
      {11, "256", [](auto& c) { EXPECT_EQ(c.Node, 0); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("line " + std::to_string(c.line) + " = '" + c.text + "'");
    auto lines = kDoor32Telnet;
    lines[c.line - 1] = c.text;
    c.check(kit::ParseDoor32(Lines(lines, "\r\n")));
  }
}

TEST(Door32Sys, ShortFileReadsTheMissingLinesEmpty) {
  const kit::DropCaller c = kit::ParseDoor32("2\r\n9\r\n");
  EXPECT_EQ(c.LineValue, "telnet:fd:9");
  EXPECT_EQ(c.UserName, "");
  EXPECT_EQ(c.TimeLeft, 0);
  EXPECT_EQ(c.Node, 0);
  EXPECT_TRUE(kit::ParseDoor32("").LocalMode);
}

TEST(DoorSys, FiftyTwoLinesAsTheBoardWritesThem) {
  for (const std::string end : {"\r\n", "\n"}) {
    const kit::DropCaller c = kit::ParseDoorSys(Lines(DoorSys52(), end));
    EXPECT_FALSE(c.LocalMode);
    EXPECT_EQ(c.ComPort, 0);
    EXPECT_EQ(c.LineValue, "");  // the port's line is QVL_COM1's
    EXPECT_EQ(c.BaudText, "38400 BAUD");
    EXPECT_EQ(c.Node, 2);
    EXPECT_EQ(c.UserName, "Alice Walker");
    EXPECT_EQ(c.UserCity, "Springfield");
    EXPECT_EQ(c.Phone1, "217-555-0175");
    EXPECT_EQ(c.Phone2, "217-555-0180");
    EXPECT_EQ(c.Security, 30);
    EXPECT_EQ(c.TimeLeft, 60);
    EXPECT_TRUE(c.Graphics);
    EXPECT_EQ(c.PageLength, 24);
    EXPECT_EQ(c.UsersRecordNo, 4);
    EXPECT_EQ(c.SysopName, "Sam Sysop");
  }
}

TEST(DoorSys, LineVariantsAndTheShortForm) {
  struct Case {
    size_t line;
    std::string text;
    std::function<void(const kit::DropCaller&)> check;
  } cases[] = {
      {1, "COM0:", [](auto& c) { EXPECT_TRUE(c.LocalMode); }},
      {1, "COM4:", [](auto& c) { EXPECT_EQ(c.ComPort, 3); }},
      {1, "COM1", [](auto& c) { EXPECT_TRUE(c.LocalMode); }},
      {1, "COM5:", [](auto& c) { EXPECT_TRUE(c.LocalMode); }},
      {10, "", [](auto& c) { EXPECT_EQ(c.UserName, "alicew"); }},
      {15, "junk", [](auto& c) { EXPECT_EQ(c.Security, 0); }},
      {19, "60 ", [](auto& c) { EXPECT_EQ(c.TimeLeft, 0); }},
      {20, "NG", [](auto& c) { EXPECT_FALSE(c.Graphics); }},
      {20, "gr", [](auto& c) { EXPECT_FALSE(c.Graphics); }},
      {21, "0", [](auto& c) { EXPECT_EQ(c.PageLength, 0); }},
      {21, "300", [](auto& c) { EXPECT_EQ(c.PageLength, 0); }},
      {26, "abc", [](auto& c) { EXPECT_EQ(c.UsersRecordNo, 0); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("line " + std::to_string(c.line) + " = '" + c.text + "'");
    auto lines = DoorSys52();
    lines[c.line - 1] = c.text;
    c.check(kit::ParseDoorSys(Lines(lines, "\r\n")));
  }
  // The original 31-line form: no sysop name, no alias; the rest as in the long form.
  auto lines = DoorSys52();
  lines.resize(31);
  const kit::DropCaller c = kit::ParseDoorSys(Lines(lines, "\r\n"));
  EXPECT_EQ(c.UserName, "Alice Walker");
  EXPECT_EQ(c.UsersRecordNo, 4);
  EXPECT_EQ(c.SysopName, "");
}

TEST(NodeCharacter, DigitsThenLetters) {
  EXPECT_EQ(kit::NodeCharFor(1), '1');
  EXPECT_EQ(kit::NodeCharFor(9), '9');
  EXPECT_EQ(kit::NodeCharFor(10), 'A');
  EXPECT_EQ(kit::NodeCharFor(35), 'Z');
  for (int n : {0, 36, 255, -1}) EXPECT_EQ(kit::NodeCharFor(n), std::nullopt) << n;
  for (int n = 1; n <= 35; ++n) EXPECT_EQ(kit::NodeOfChar(*kit::NodeCharFor(n)), n);
  EXPECT_EQ(kit::NodeOfChar('c'), 12);
  EXPECT_EQ(kit::NodeOfChar('0'), 0);
}

// Which drop files a folder gives, in the door's order, with the names as Linux boards
// write them (lower case for DOOR32.SYS).
TEST(DropChoice, FolderOrderAndNodes) {
  struct Case {
    std::string name;
    std::vector<std::string> files;
    int node;
    kit::DropKind kind;
    bool complete;
    char nodeChar;
  } cases[] = {
      {"all of them",
       {"DORINFO1.DEF", "EXITINFO.BBS", "door32.sys", "DOOR.SYS"},
       0,
       kit::DropKind::kDorinfo,
       true,
       '1'},
      {"DORINFO without EXITINFO",
       {"DORINFO1.DEF", "door32.sys", "DOOR.SYS"},
       0,
       kit::DropKind::kDoor32,
       true,
       '1'},
      {"DOOR.SYS alone", {"door.sys"}, 0, kit::DropKind::kDoorSys, true, '1'},
      {"node 2 has no DORINFO2",
       {"DORINFO1.DEF", "EXITINFO.BBS", "DOOR.SYS"},
       2,
       kit::DropKind::kDoorSys,
       true,
       '2'},
      {"node 2", {"DORINFO2.DEF", "EXITINFO.BBS"}, 2, kit::DropKind::kDorinfo, true, '2'},
      {"node 12", {"dorinfoc.def", "exitinfo.bbs"}, 12, kit::DropKind::kDorinfo, true, 'C'},
      {"nothing", {}, 0, kit::DropKind::kDorinfo, false, '1'},
      {"only EXITINFO is missing", {"DORINFO1.DEF"}, 0, kit::DropKind::kDorinfo, false, '1'},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    qvltest::TempDir dir;
    for (const auto& f : c.files) dir.Write(f, "COM0:\r\n");
    host::MapEnv env;
    const kit::DropChoice choice = kit::ChooseDropFiles(env, dir.Path(), c.node);
    EXPECT_EQ(choice.Kind, c.kind);
    EXPECT_EQ(choice.Complete, c.complete);
    EXPECT_EQ(choice.NodeChar, c.nodeChar);
    EXPECT_EQ(choice.Node, c.node == 0 ? 1 : c.node);
    EXPECT_FALSE(choice.Refused);
    EXPECT_EQ(choice.Bytes.has_value(), c.kind != kit::DropKind::kDorinfo);
    if (!c.complete) {
      EXPECT_NE(choice.Missing.find(dir.Path()), std::string::npos) << choice.Missing;
      EXPECT_NE(choice.Missing.find("DOOR32.SYS"), std::string::npos) << choice.Missing;
    }
  }
}

TEST(DropChoice, NamedFilesAndNodesWithoutADorinfoName) {
  qvltest::TempDir dir;
  dir.Write("door32.sys", "0\n");
  dir.Write("node7/DORINFO7.DEF", "x");
  dir.Write("node7/EXITINFO.BBS", "x");
  dir.Write("CHAIN.TXT", "x");
  host::MapEnv env;

  auto c = kit::ChooseDropFiles(env, dir.File("DOOR32.SYS"), 0);  // any case
  EXPECT_EQ(c.Kind, kit::DropKind::kDoor32);
  EXPECT_EQ(c.Dir, dir.Path() + "/");
  EXPECT_EQ(c.Bytes, "0\n");

  c = kit::ChooseDropFiles(env, dir.File("node7/DORINFO7.DEF"), 0);
  EXPECT_EQ(c.Kind, kit::DropKind::kDorinfo);
  EXPECT_TRUE(c.Complete);
  EXPECT_EQ(c.NodeChar, '7');
  EXPECT_EQ(c.Node, 7);  // from the name
  EXPECT_EQ(kit::ChooseDropFiles(env, dir.File("node7/DORINFO7.DEF"), 9).Node, 9);

  c = kit::ChooseDropFiles(env, dir.File("CHAIN.TXT"), 0);
  EXPECT_TRUE(c.Refused);
  EXPECT_NE(c.Missing.find("CHAIN.TXT"), std::string::npos);

  qvltest::TempDir empty;
  c = kit::ChooseDropFiles(env, empty.Path(), 40);
  EXPECT_TRUE(c.Refused);  // never another node's DORINFO1.DEF
  EXPECT_NE(c.Missing.find("node 40"), std::string::npos);
  empty.Write("DOOR.SYS", "COM0:\n");
  EXPECT_EQ(kit::ChooseDropFiles(env, empty.Path(), 40).Kind, kit::DropKind::kDoorSys);

  c = kit::ChooseDropFiles(env, dir.File("no-such-folder"), 0);  // InitDoor ends it with 6
  EXPECT_EQ(c.Kind, kit::DropKind::kDorinfo);
  EXPECT_FALSE(c.Refused);
}

TEST(DropPort, QvlCom1WinsOverTheDoor32Line) {
  host::MapEnv env;
  EXPECT_EQ(kit::CallerPortSetting(env, 0, "telnet:fd:5").Value, "telnet:fd:5");
  EXPECT_EQ(kit::CallerPortSetting(env, 0, "telnet:fd:5").Source, "DOOR32.SYS line 2");
  EXPECT_EQ(kit::CallerPortSetting(env, 1, "telnet:fd:5").Value, "");
  env.Set("QVL_COM1", "");  // empty counts as not set
  EXPECT_EQ(kit::CallerPortSetting(env, 0, "telnet:fd:5").Value, "telnet:fd:5");
  env.Set("QVL_COM1", "stdio");
  EXPECT_EQ(kit::CallerPortSetting(env, 0, "telnet:fd:5").Value, "stdio");
  EXPECT_EQ(kit::CallerPortSetting(env, 0, "telnet:fd:5").Source, "QVL_COM1");
}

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
