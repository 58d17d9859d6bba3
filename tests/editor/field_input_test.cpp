#include "editor/field_input.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/strings.h"
#include "host/fake/fake_clock.h"
#include "tests/editor/recording_console.h"

namespace {

using qvl::editor::FieldKind;
using namespace std::string_literals;

// Extended keys as the keyboard gives them: 0, then the scan code.
const std::string kLeft = "\0K"s, kRight = "\0M"s, kHome = "\0G"s, kEnd = "\0O"s, kIns = "\0R"s,
                  kDel = "\0S"s, kAltD = "\0 "s;
const std::string kEsc = "\x1b", kBs = "\b";

struct FieldFixture : ::testing::Test {
  void SetUp() override {
    qvl::InitScreen(w, con, clock);
    qvl::InitWindowUnit(w);
    qvl::InitKeyReader(w);
    qvl::editor::InitFieldSettings(f, w);
  }
  qvltest::RecordingConsole con;
  host::FakeClock clock;
  qvl::WindowUnit w;
  qvl::editor::FieldUnit f;
};

struct FieldCase {
  const char* name;
  FieldKind kind;
  int width;
  std::string start;
  bool home, insert, escExits;
  std::string keys;
  std::string expected;
  int bells;
};

class FieldRules : public FieldFixture, public ::testing::WithParamInterface<FieldCase> {};

TEST_P(FieldRules, EditsAsTheKeysSay) {
  const FieldCase& c = GetParam();
  f.FieldCursorHome = c.home;
  f.FieldInsert = c.insert;
  f.FieldEscExits = c.escExits;
  con.Keys(c.keys);
  std::string text = c.start;
  switch (c.kind) {
    case FieldKind::Text: qvl::editor::EditText(w, f, 10, 5, c.width, "", 0, text); break;
    case FieldKind::Upper: qvl::editor::EditUpper(w, f, 10, 5, c.width, "", 0, text); break;
    case FieldKind::Integer:
      qvl::editor::EditField(w, f, 10, 5, c.width, 0, 7, FieldKind::Integer, text);
      break;
  }
  EXPECT_EQ(text, c.expected);
  EXPECT_EQ(con.Bells(), c.bells);
  EXPECT_EQ(con.KeysLeft(), 0u);
}

const FieldKind T = FieldKind::Text, U = FieldKind::Upper, I = FieldKind::Integer;

INSTANTIATE_TEST_SUITE_P(
    Table, FieldRules,
    ::testing::Values(
        FieldCase{"HomeOnStartsOnFirst", T, 9, "ABCDEFGH", true, false, true, "X\r", "XBCDEFGH", 0},
        FieldCase{"HomeOffStartsBehindText", T, 9, "ABCDEFGH", false, false, true, "X\r",
                  "ABCDEFGHX", 0},
        FieldCase{"OverwriteAtLastOfFullFieldStays", T, 3, "ABC", false, false, true, "XY\r", "ABY",
                  0},
        FieldCase{"InsertIntoFullFieldSilentlyRefused", T, 3, "ABC", true, true, true, "X\r", "ABC",
                  0},
        FieldCase{"InsTogglesToInsert", T, 5, "AC", true, false, true, kRight + kIns + "B\r", "ABC",
                  0},
        FieldCase{"InsTogglesBackToOverwrite", T, 5, "AC", true, true, true, kRight + kIns + "B\r",
                  "AB", 0},
        FieldCase{"BackspaceOnFirstDoesNothing", T, 5, "AB", true, false, true, kBs + "\r", "AB",
                  0},
        FieldCase{"BackspaceRemovesCharBefore", T, 5, "ABC", false, false, true, kBs + "\r", "AB",
                  0},
        FieldCase{"DelBehindLastDoesNothing", T, 5, "AB", false, false, true, kDel + "\r", "AB", 0},
        FieldCase{"DelRemovesCharUnder", T, 5, "ABC", true, false, true, kDel + "\r", "BC", 0},
        FieldCase{"AltDClears", T, 5, "ABC", false, false, true, kAltD + "Z\r", "Z", 0},
        FieldCase{"EndThenAppend", T, 5, "AB", true, false, true, kEnd + "C\r", "ABC", 0},
        FieldCase{"HomeThenOverwrite", T, 5, "AB", false, false, true, kHome + "X\r", "XB", 0},
        FieldCase{"LeftThenOverwrite", T, 5, "AB", false, false, true, kLeft + "X\r", "AX", 0},
        FieldCase{"RightStopsOneBehindText", T, 5, "A", true, false, true,
                  kRight + kRight + kRight + "X\r", "AX", 0},
        FieldCase{"MouseUpDownIgnoredSilently", T, 5, "AB", true, false, true, "\x80\x81X\r", "XB",
                  0},
        FieldCase{"MouseLeftRightMoveCursor", T, 5, "ABC", true, false, true, "\x83\x83\x82X\r",
                  "AXC", 0},
        FieldCase{"OtherHighCodesTone", T, 5, "AB", true, false, true, "\x96\xe1\r", "AB", 2},
        FieldCase{"ControlCharTone", T, 5, "AB", true, false, true, "\t\r", "AB", 1},
        FieldCase{"TildeAndBlankAccepted", T, 5, "", true, false, true, "~ \r", "~ ", 0},
        FieldCase{"EscapeKeepsOldText", T, 5, "abc", true, false, true, "XY" + kEsc, "abc", 0},
        FieldCase{"EscapeRefusedWhenNotExiting", T, 5, "abc", true, false, false, "X" + kEsc + "\r",
                  "Xbc", 1},
        FieldCase{"TextLongerThanWidthIsCut", T, 3, "ABCDEFG", true, false, true, "\r", "ABC", 0},
        FieldCase{"UpperTurnsTypedKeysUp", U, 5, "", true, false, true, "ab1\r", "AB1", 0},
        FieldCase{"EscapeInUpperReturnsUpperCased", U, 9, "john", true, false, true, "x" + kEsc,
                  "JOHN", 0},
        FieldCase{"UpperAltDStillClears", U, 5, "AB", true, false, true, "\0 "s + "\r", "", 0},
        FieldCase{"IntegerRefusesLetters", I, 5, "", true, false, true, "a1\r", "1", 1},
        FieldCase{"IntegerSignOnlyOnFirst", I, 5, "5", false, false, true, "-\r", "5", 1},
        FieldCase{"IntegerSignOnFirstInsert", I, 5, "5", true, true, true, "-\r", "-5", 0}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(FieldFixture, FieldBeepOffSilencesEveryTone) {
  f.FieldBeep = false;
  f.FieldEscExits = false;
  con.Keys("\t" + kEsc + "\r");
  std::string text = "AB";
  qvl::editor::EditText(w, f, 10, 5, 5, "", 0, text);
  int16_t value = 7;
  // A refused sign, then a lone "-" rejected with the message.
  con.Keys("5-" + kAltD + "-\r" + kEsc + "\r");
  f.FieldEscExits = true;
  qvl::editor::EditInteger(w, f, 10, 5, 3, "", 0, value, 0, 0);
  EXPECT_EQ(value, 7);
  EXPECT_EQ(con.Bells(), 0);
  EXPECT_EQ(con.KeysLeft(), 0u);
}

TEST_F(FieldFixture, FieldIsDrawnInsideTheScreenAndCursorRestored) {
  qvl::MoveCursor(w, 7, 3);
  qvl::SetCursorLines(w, 1, 2);
  con.Keys("\r");
  std::string text = "AB";
  // Column 75 with width 10 would pass column 80: the field moves to end on column 80.
  EXPECT_EQ(qvl::editor::EditField(w, f, 75, 5, 10, 0, 7, FieldKind::Text, text), 13);
  EXPECT_EQ(f.LastFieldKey, 13);
  EXPECT_EQ(qvltest::RecordingConsole::Row(w.grid, 5, 71, 10), "AB" + std::string(8, '\xfa'));
  EXPECT_EQ(w.grid.at(71, 5).attr, 0x70);
  EXPECT_EQ(w.grid.at(70, 5).ch, ' ');
  // While it waited, the cursor stood behind the text in the underline shape.
  EXPECT_EQ(w.grid.cursorCol, 7);
  EXPECT_EQ(w.grid.cursorRow, 3);
  EXPECT_EQ(w.grid.cursorStart, 1);
  EXPECT_EQ(w.grid.cursorEnd, 2);
}

TEST_F(FieldFixture, CursorWaitsWhereTheNextKeyGoes) {
  std::vector<std::pair<int, int>> seen;  // cursor column and shape start at each key
  w.KeyHook = [&](uint8_t&) { seen.emplace_back(w.grid.cursorCol, w.grid.cursorStart); };
  con.Keys("ABC" + kIns + "\r");
  std::string text;
  qvl::editor::EditText(w, f, 10, 5, 3, "", 0, text);
  // A full field keeps the cursor on its last position; Ins shows the half block.
  std::vector<std::pair<int, int>> want{{10, 6}, {11, 6}, {12, 6}, {12, 6}, {12, 4}};
  EXPECT_EQ(seen, want);
}

TEST_F(FieldFixture, PromptAndMessageRows) {
  int col = 70, row = 30;
  qvl::editor::PlacePrompt(w, f, col, row, 0, "Name ", 8);
  // Row outside the screen becomes 2; 70 + 14 - 1 passes 80, so the prompt starts at 67.
  EXPECT_EQ(row, 2);
  EXPECT_EQ(col, 72);
  EXPECT_EQ(qvltest::RecordingConsole::Row(w.grid, 2, 67, 5), "Name ");
  EXPECT_EQ(w.grid.at(67, 2).attr, 0x0F);

  struct {
    int setting, row, want;
  } rows[] = {{0, 10, 11}, {0, 25, 24}, {3, 10, 3}, {30, 10, 11}};
  for (auto r : rows) {
    f.MessageRowSetting = r.setting;
    EXPECT_EQ(qvl::editor::MessageRow(w, f, r.row), r.want) << r.setting << " " << r.row;
  }
}

struct IntCase {
  const char* name;
  int16_t value;
  int lower, upper;
  std::string keys;
  int16_t expected;
  std::vector<std::string> messages;  // row 6 under the field (80 columns), in order
};

class IntegerRules : public FieldFixture, public ::testing::WithParamInterface<IntCase> {};

// The messages centred on their row.
const std::string kInvalid =
    std::string(20, ' ') + "Invalid number - press any key to resume" + std::string(20, ' ');
const std::string kRange = std::string(5, ' ') +
                           "Error value must be in the range 0 to 32767 - press any key to resume" +
                           std::string(6, ' ');

TEST_P(IntegerRules, AcceptsOnlyANumberInRange) {
  const IntCase& c = GetParam();
  std::vector<std::string> shown;
  w.KeyHook = [&](uint8_t&) {
    std::string row6 = qvltest::RecordingConsole::Row(w.grid, 6);
    if (row6 != std::string(80, ' ') && (shown.empty() || shown.back() != row6)) {
      shown.push_back(row6);
      EXPECT_EQ(w.grid.at(1, 6).attr, 0x0C);
    }
  };
  con.Keys(c.keys);
  int16_t value = c.value;
  qvl::editor::EditInteger(w, f, 10, 5, 5, "", 0, value, c.lower, c.upper);
  EXPECT_EQ(value, c.expected);
  EXPECT_EQ(shown, c.messages);
  EXPECT_EQ(con.Bells(), static_cast<int>(c.messages.size()));
  EXPECT_EQ(con.KeysLeft(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Table, IntegerRules,
    ::testing::Values(
        IntCase{"ZeroStartsEmptyEnterKeeps", 0, 0, 0, "\r", 0, {}},
        IntCase{"EmptyFieldKeepsOldValue", 12, 0, 0, kAltD + "\r", 12, {}},
        IntCase{"ValidNumberStored", 365, 0, 0, kAltD + "400\r", 400, {}},
        IntCase{"PlusSignAccepted", 1, 0, 0, kAltD + "+9\r", 9, {}},
        IntCase{"SignAloneInvalidEscapeRestores", 0, 0, 0, "-\r" + kEsc + "\r", 0, {kInvalid}},
        IntCase{
            "OtherKeyAfterMessageKeepsText", 5, 0, 0, kAltD + "-\rx" + kBs + "3\r", 3, {kInvalid}},
        IntCase{"BelowRangeEscapeRestores", 7, 0, 0, kAltD + "-5\r" + kEsc + "\r", 7, {kRange}},
        IntCase{"AboveRange", 1, 0, 0, kAltD + "40000\r" + kEsc + kEsc, 1, {kInvalid}},
        IntCase{"OutOfBoundsStartBecomesLower", -3, 0, 0, kEsc, 0, {}},
        IntCase{"LowerNotBelowUpperMeansMinimum", 0, 10, 5, "-7\r", -7, {}},
        IntCase{"CustomRangeMessage",
                2,
                1,
                9,
                kAltD + "10\r" + kEsc + kEsc,
                2,
                {std::string(7, ' ') +
                 "Error value must be in the range 1 to 9 - press any key to resume" +
                 std::string(8, ' ')}}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(FieldFixture, RightAlignedIntegerAfterEntry) {
  f.FieldRightAlign = true;
  con.Keys("\r");
  int16_t value = 5;
  qvl::editor::EditInteger(w, f, 10, 5, 3, "", 0, value, 0, 0);
  EXPECT_EQ(qvltest::RecordingConsole::Row(w.grid, 5, 10, 3),
            "\xfa\xfa"
            "5");
}

}  // namespace
