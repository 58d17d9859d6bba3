// Which drop files the door takes: the node character rule, the order in a folder, a named
// file, and which line COM1 is for a DOOR32.SYS call.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "doorkit/drop_choice.h"
#include "doorkit/fossil.h"
#include "host/env.h"
#include "host/fake/map_env.h"
#include "tests/support/temp_dir.h"

namespace {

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
    std::string lines = "COM0:\r\n";
    for (int n = 2; n <= 52; ++n) lines += "\r\n";
    for (const auto& f : c.files) dir.Write(f, lines);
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
  EXPECT_EQ(c.Bytes, "0\r\n");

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

// A file cut short is refused with what it lacks; a line of any length leaves the later
// lines where they are.
TEST(DropChoice, CutShortOrLongLines) {
  qvltest::TempDir dir;
  host::MapEnv env;
  dir.Write("door32.sys", "2\r\n5\r\n38400\r\nBBS\r\n7\r\n");
  auto c = kit::ChooseDropFiles(env, dir.Path(), 0);
  EXPECT_TRUE(c.Refused);
  EXPECT_FALSE(c.Complete);
  EXPECT_EQ(c.Missing,
            "qvldoor: " + dir.File("door32.sys") +
                " ends after line 5: lines 6 (real name) to 11 (node number) are missing");

  const std::string longLine(100000, 'x');
  dir.Write("door32.sys",
            "2\r\n5\r\n38400\r\n" + longLine + "\r\n7\r\nA B\r\nab\r\n30\r\n60\r\n1\r\n3\r\n");
  c = kit::ChooseDropFiles(env, dir.Path(), 0);
  EXPECT_TRUE(c.Complete);
  ASSERT_TRUE(c.Bytes);
  EXPECT_EQ(*c.Bytes, "2\r\n5\r\n38400\r\n" + longLine.substr(0, 255) +
                          "\r\n7\r\nA B\r\nab\r\n30\r\n60\r\n1\r\n3\r\n");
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

}  // namespace
