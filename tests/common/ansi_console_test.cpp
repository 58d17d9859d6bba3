// The console stream: byte sequences and the cells, cursor and colours they leave.
#include <gtest/gtest.h>

#include <string>

#include "common/ansi_console.h"
#include "host/fake/fake_clock.h"
#include "host/headless_console.h"

namespace {

std::string RowText(const host::Grid& g, int row, int from = 1, int to = 80) {
  std::string s;
  for (int c = from; c <= to; ++c) s += static_cast<char>(g.at(c, row).ch);
  return s;
}

struct Console {
  host::HeadlessConsole console;
  host::FakeClock clock;
  qvl::WindowUnit w;
  qvl::AnsiConsole ansi{w};
  Console() { qvl::InitScreen(w, console, clock); }
};

struct Case {
  const char* name;
  std::string bytes;
  int row;             // row to check
  std::string text;    // its first text.size() cells
  int col, cursorRow;  // cursor afterwards
  uint8_t attr;        // attribute of the row's first cell
};

TEST(ScreenAnsi, SequencesLeaveTheseCells) {
  const Case cases[] = {
      {"plain", "Hi", 1, "Hi ", 3, 1, 0x07},
      {"CR LF", "ab\r\ncd", 2, "cd", 3, 2, 0x07},
      {"LF keeps column", "ab\ncd", 2, "  cd", 5, 2, 0x07},
      {"BS moves back", "abc\b\bX", 1, "aXc", 3, 1, 0x07},
      {"BS at column 1", "\bX", 1, "X", 2, 1, 0x07},
      {"TAB", "a\tb", 1, "a       b", 10, 1, 0x07},
      {"bright yellow on blue", "\x1b[1;33;44mY", 1, "Y", 2, 1, 0x1E},
      {"red stays bright", "\x1b[1m\x1b[31mR", 1, "R", 2, 1, 0x0C},
      {"blink", "\x1b[5;37;41mB", 1, "B", 2, 1, 0xC7},
      {"reset", "\x1b[1;32m\x1b[0mN", 1, "N", 2, 1, 0x07},
      {"empty SGR resets", "\x1b[1;36m\x1b[mN", 1, "N", 2, 1, 0x07},
      {"cyan, magenta", "\x1b[36;45mC", 1, "C", 2, 1, 0x53},
      {"position", "\x1b[5;10HP", 5, std::string(9, ' ') + "P", 11, 5, 0x07},
      {"position f, defaults", "xx\x1b[fP", 1, "Px", 2, 1, 0x07},
      {"position clamped", "\x1b[99;99H", 25, "", 80, 25, 0x07},
      {"moves", "\x1b[3;3H\x1b[2A\x1b[4C\x1b[B\x1b[2DM", 2, "    M", 6, 2, 0x07},
      {"save restore", "\x1b[4;4H\x1b[s\x1b[1;1H\x1b[uS", 4, "   S", 5, 4, 0x07},
      {"clear to end of line", "abcdef\x1b[1;3H\x1b[44m\x1b[K", 1, "ab    ", 3, 1, 0x07},
      {"clear screen homes", "abc\x1b[2J", 1, "   ", 1, 1, 0x07},
      {"form feed clears",
       "abc\x0c"
       "d",
       1, "d  ", 2, 1, 0x07},
      {"unknown CSI dropped", "a\x1b[?25lb\x1b[6nc\x1b[1 qd", 1, "abcd", 5, 1, 0x07},
      {"other ESC forms dropped",
       "a\x1b(Bb\x1b"
       "7c\x1b"
       "cd",
       1, "abcd", 5, 1, 0x07},
      {"ESC ESC restarts", "a\x1b\x1b[31mb", 1, "ab", 3, 1, 0x07},
      {"NUL not drawn", std::string("a\0b", 3), 1, "ab", 3, 1, 0x07},
      {"control glyphs drawn", "\x01\x1a\x7f", 1, "\x01\x1a\x7f", 4, 1, 0x07},
      {"CP437 high bytes", "\xc9\xcd\xbb", 1, "\xc9\xcd\xbb", 4, 1, 0x07},
      {"too many params dropped", "a\x1b[1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;31mb", 1, "ab", 3, 1,
       0x07},
      {"CR inside a sequence acts", "ab\x1b[3\r1mX", 1, "Xb", 2, 1, 0x04},
  };
  for (const auto& c : cases) {
    Console t;
    t.ansi.Write(c.bytes);
    EXPECT_EQ(RowText(t.w.grid, c.row, 1, static_cast<int>(c.text.size())), c.text) << c.name;
    EXPECT_EQ(t.w.grid.cursorCol, c.col) << c.name;
    EXPECT_EQ(t.w.grid.cursorRow, c.cursorRow) << c.name;
    int checkCol = 1;
    for (size_t i = 0; i < c.text.size(); ++i)
      if (c.text[i] != ' ') {
        checkCol = static_cast<int>(i) + 1;
        break;
      }
    EXPECT_EQ(t.w.grid.at(checkCol, c.row).attr, c.attr) << c.name;
  }
}

TEST(ScreenAnsi, ClearAndEraseUseCurrentColour) {
  Console t;
  t.ansi.Write("\x1b[44m\x1b[2J");
  EXPECT_EQ(t.w.grid.at(80, 25).attr, 0x17);
  t.ansi.Write("\x1b[0m\x1b[10;70H\x1b[41m\x1b[K");
  EXPECT_EQ(t.w.grid.at(69, 10).attr, 0x17);
  EXPECT_EQ(t.w.grid.at(70, 10).attr, 0x47);
  EXPECT_EQ(t.w.grid.at(80, 10).attr, 0x47);
}

TEST(ScreenAnsi, WrapAndScrollAtTheBottom) {
  Console t;
  t.ansi.Write("\x1b[1;1Htop");
  t.ansi.Write("\x1b[25;79HABCD");  // wraps past column 80 at the last row: scrolls
  EXPECT_EQ(RowText(t.w.grid, 24, 79, 80), "AB");
  EXPECT_EQ(RowText(t.w.grid, 25, 1, 3), "CD ");
  EXPECT_EQ(RowText(t.w.grid, 1, 1, 3), "   ") << "row 1 scrolled away";
  EXPECT_EQ(t.w.grid.cursorRow, 25);
  for (int i = 0; i < 30; ++i) t.ansi.Write("line\r\n");
  EXPECT_EQ(RowText(t.w.grid, 24, 1, 4), "line");
  EXPECT_EQ(RowText(t.w.grid, 25, 1, 4), "    ");
}

TEST(ScreenAnsi, BottomLimitKeepsStatusRows) {
  Console t;
  t.ansi.SetBottomRow(23);
  qvl::PutText(t.w, 1, 24, 0x70, "status one");
  qvl::PutText(t.w, 1, 25, 0x70, "status two");
  t.ansi.Write("first\r\n");
  for (int i = 0; i < 40; ++i) t.ansi.Write("\x1b[B");
  EXPECT_EQ(t.w.grid.cursorRow, 23) << "moving down stops at the bottom limit";
  for (int i = 0; i < 30; ++i) t.ansi.Write("scroll\r\n");
  t.ansi.Write("\x1b[2J");
  t.ansi.Write("\x0c");
  EXPECT_EQ(RowText(t.w.grid, 24, 1, 10), "status one");
  EXPECT_EQ(RowText(t.w.grid, 25, 1, 10), "status two");
  EXPECT_EQ(t.w.grid.at(1, 24).attr, 0x70);
}

TEST(ScreenAnsi, BellRingsTheConsoleAndDrawsNothing) {
  Console t;
  t.ansi.Write(
      "a\x07"
      "b");
  EXPECT_EQ(t.console.Bells(), 1);
  EXPECT_EQ(RowText(t.w.grid, 1, 1, 3), "ab ");
}

TEST(ScreenAnsi, SequenceSplitAcrossWrites) {
  Console t;
  t.ansi.Write("\x1b[");
  t.ansi.Write("1;3");
  t.ansi.Write("1mR");
  EXPECT_EQ(t.w.grid.at(1, 1).ch, 'R');
  EXPECT_EQ(t.w.grid.at(1, 1).attr, 0x0C);
}

}  // namespace
