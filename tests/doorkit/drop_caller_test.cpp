// DOOR32.SYS and DOOR.SYS as the Linux boards write them: CR LF or LF, short files, junk
// numbers, each line's meaning.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "doorkit/drop_caller.h"
#include "doorkit/drop_text.h"
#include "tests/doorkit/drop_fixture.h"

namespace {

using droptest::DoorSys52;
using droptest::kDoor32Telnet;
using droptest::Lines;

TEST(DropText, LinesEndInCrLfOrLfMissingOnesEmpty) {
  EXPECT_EQ(kit::DropLines("a\r\nb\nc", 4), (std::vector<std::string>{"a", "b", "c", ""}));
  EXPECT_EQ(kit::DropLines("a\r\r\n\n", 3), (std::vector<std::string>{"a\r", "", ""}));
  EXPECT_EQ(kit::DropLines("", 2), (std::vector<std::string>{"", ""}));
  EXPECT_EQ(kit::DropLines(std::string(300, 'x') + "\ny", 2)[0].size(), 255u);
  EXPECT_EQ(kit::DropLines("1\n2\n3\n", 2), (std::vector<std::string>{"1", "2"}));
}

// A file cut short is named by the first line it lacks and the last one a call needs.
TEST(DropText, MissingLinesNamed) {
  const auto door32 = [](size_t n) {
    return kit::MissingDropLines(
        kit::DropKind::kDoor32,
        Lines(std::vector<std::string>(kDoor32Telnet.begin(),
                                       kDoor32Telnet.begin() + static_cast<std::ptrdiff_t>(n)),
              "\r\n"));
  };
  EXPECT_EQ(door32(11), "");
  EXPECT_EQ(door32(5), "ends after line 5: lines 6 (real name) to 11 (node number) are missing");
  EXPECT_EQ(door32(10), "ends after line 10: line 11 (node number) is missing");
  EXPECT_EQ(door32(0), "is empty: lines 1 (comm type) to 11 (node number) are missing");
  // The last line needs no line end; an empty last line ended by one counts.
  EXPECT_EQ(kit::MissingDropLines(kit::DropKind::kDoor32, std::string(10, '\n') + "3"), "");
  EXPECT_EQ(kit::MissingDropLines(kit::DropKind::kDoor32, std::string(11, '\n')), "");
  auto doorSys = DoorSys52();
  doorSys.resize(26);
  EXPECT_EQ(kit::MissingDropLines(kit::DropKind::kDoorSys, Lines(doorSys, "\n")), "");
  doorSys.resize(20);
  EXPECT_EQ(kit::MissingDropLines(kit::DropKind::kDoorSys, Lines(doorSys, "\n")),
            "ends after line 20: lines 21 (screen length) to 26 (user record) are missing");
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
      // 0 or below is no record; a number beyond 16 bits is held at the end, never wrapped.
      {5, "0", [](auto& c) { EXPECT_EQ(c.UsersRecordNo, std::nullopt); }},
      {5, "-3", [](auto& c) { EXPECT_EQ(c.UsersRecordNo, std::nullopt); }},
      {5, "1", [](auto& c) { EXPECT_EQ(c.UsersRecordNo, 0); }},
      {5, "70001", [](auto& c) { EXPECT_EQ(c.UsersRecordNo, 65534); }},
      {7, "",
       [](auto& c) {
         EXPECT_EQ(c.UserName, "Alice Walker");
         EXPECT_EQ(c.UserFirst, "Alice");
         EXPECT_EQ(c.UserLast, "Walker");
       }},
      {7, std::string(40, 'n'), [](auto& c) { EXPECT_EQ(c.UserName, std::string(35, 'n')); }},
      {8, "30x", [](auto& c) { EXPECT_EQ(c.Security, 0); }},
      {9, "-5", [](auto& c) { EXPECT_EQ(c.TimeLeft, -5); }},
      {8, "99999", [](auto& c) { EXPECT_EQ(c.Security, 65535); }},
      {8, "-5", [](auto& c) { EXPECT_EQ(c.Security, 0); }},
      {9, "65537", [](auto& c) { EXPECT_EQ(c.TimeLeft, 32767); }},
      {9, "99999999999", [](auto& c) { EXPECT_EQ(c.TimeLeft, 32767); }},
      {9, "-99999", [](auto& c) { EXPECT_EQ(c.TimeLeft, -32768); }},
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
      // Ten digits in any layout are the number the caller types; others stay as written.
      {12, "217 555-0175", [](auto& c) { EXPECT_EQ(c.Phone1, "217-555-0175"); }},
      {13, "(217) 555.0180", [](auto& c) { EXPECT_EQ(c.Phone2, "217-555-0180"); }},
      {12, "2175550175", [](auto& c) { EXPECT_EQ(c.Phone1, "217-555-0175"); }},
      {12, "555-0175", [](auto& c) { EXPECT_EQ(c.Phone1, "555-0175"); }},
      {13, "1-217-555-0180", [](auto& c) { EXPECT_EQ(c.Phone2, "1-217-555-0180"); }},
      {12, "", [](auto& c) { EXPECT_EQ(c.Phone1, ""); }},
      {15, "junk", [](auto& c) { EXPECT_EQ(c.Security, 0); }},
      {19, "60 ", [](auto& c) { EXPECT_EQ(c.TimeLeft, 0); }},
      {20, "NG", [](auto& c) { EXPECT_FALSE(c.Graphics); }},
      {20, "gr", [](auto& c) { EXPECT_FALSE(c.Graphics); }},
      {21, "0", [](auto& c) { EXPECT_EQ(c.PageLength, 0); }},
      {21, "300", [](auto& c) { EXPECT_EQ(c.PageLength, 0); }},
      {26, "abc", [](auto& c) { EXPECT_EQ(c.UsersRecordNo, std::nullopt); }},
      {26, "0", [](auto& c) { EXPECT_EQ(c.UsersRecordNo, std::nullopt); }},
      {15, "99999", [](auto& c) { EXPECT_EQ(c.Security, 65535); }},
      {19, "99999999", [](auto& c) { EXPECT_EQ(c.TimeLeft, 32767); }},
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

}  // namespace
