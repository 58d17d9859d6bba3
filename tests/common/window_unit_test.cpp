// The window unit on the grid: text, frames, panels, rectangles, the window stack, the key
// reader's code table.
#include <gtest/gtest.h>

#include <string>

#include "common/exit.h"
#include "common/window_unit.h"
#include "host/fake/fake_clock.h"
#include "host/fake/scripted_console.h"

namespace {

using qvl::WindowUnit;

std::string RowText(const WindowUnit& w, int row, int from = 1, int to = 80) {
  std::string s;
  for (int c = from; c <= to; ++c) s += static_cast<char>(w.grid.at(c, row).ch);
  return s;
}

struct Unit {
  host::ScriptedConsole console;
  host::FakeClock clock;
  WindowUnit w;
  explicit Unit(bool mouse = false) : console(mouse) {
    qvl::InitScreen(w, console, clock);
    qvl::InitWindowUnit(w);
    qvl::InitKeyReader(w);
  }
};

TEST(ScreenText, RepeatCharCounts) {
  struct Case {
    int count;
    size_t len;
  } cases[] = {{0, 0}, {1, 1}, {80, 80}, {81, 1}, {255, 1}, {-1, 0}};
  for (auto c : cases) EXPECT_EQ(qvl::RepeatChar(c.count, 'x').size(), c.len) << c.count;
  EXPECT_EQ(qvl::RepeatChar(3, '#'), "###");
}

TEST(ScreenText, ColorAttrKeepsEightBits) {
  EXPECT_EQ(qvl::ColorAttr(15, 1), 0x1F);
  EXPECT_EQ(qvl::ColorAttr(14, 8), 0x8E);   // background 8 sets the top bit
  EXPECT_EQ(qvl::ColorAttr(15, 16), 0x0F);  // kept to 8 bits
}

TEST(ScreenText, WriteCentredStartColumn) {
  struct Case {
    size_t len;
    int col;
  } cases[] = {{20, 30}, {21, 30}, {1, 40}, {79, 1}, {80, 1}, {100, 1}};
  for (auto c : cases) {
    Unit u;
    qvl::WriteCentred(u.w, 5, 15, 1, std::string(c.len, 'Q'));
    int first = 0;
    for (int col = 80; col >= 1; --col)
      if (u.w.grid.at(col, 5).ch == 'Q') first = col;
    EXPECT_EQ(first, c.col) << c.len;
    EXPECT_EQ(RowText(u.w, 4), std::string(80, ' '))
        << "nothing leaks into the row above, len " << c.len;
    EXPECT_EQ(u.w.grid.at(first, 5).attr, 0x1F);
  }
}

TEST(ScreenText, TextRunsOnIntoNextRowAndIsCutAtTheEnd) {
  Unit u;
  qvl::PutText(u.w, 79, 1, 0x07, "abcd");
  EXPECT_EQ(RowText(u.w, 1, 79, 80), "ab");
  EXPECT_EQ(RowText(u.w, 2, 1, 2), "cd");
  // The last cell of the grid and beyond: cut, never out of bounds.
  qvl::PutText(u.w, 79, 25, 0x4F, "XYZW");
  EXPECT_EQ(RowText(u.w, 25, 79, 80), "XY");
  qvl::PutText(u.w, 0, 1, 0x07, "#$");  // column 0 of row 1 lies before the grid
  EXPECT_EQ(u.w.grid.at(1, 1).ch, '$');
  qvl::WriteText(u.w, 1, 10, 7, 0, std::string(100, 'z'));  // cut to 80
  EXPECT_EQ(RowText(u.w, 10), std::string(80, 'z'));
  EXPECT_EQ(u.w.grid.at(1, 11).ch, ' ');
}

TEST(ScreenText, PutCharsKeepsAttributes) {
  Unit u;
  qvl::PutText(u.w, 1, 1, 0x1E, "abc");
  qvl::PutChars(u.w, 2, 1, "XY");
  EXPECT_EQ(RowText(u.w, 1, 1, 4), "aXY ");
  EXPECT_EQ(u.w.grid.at(3, 1).attr, 0x1E);
  EXPECT_EQ(u.w.grid.at(4, 1).attr, 0x07);
}

TEST(ScreenFrames, BlankRectClipsAtColumn80AndSkipsEmptyRange) {
  Unit u;
  qvl::PutText(u.w, 1, 4, 0x07, std::string(80, 'x'));
  qvl::PutText(u.w, 1, 3, 0x07, std::string(80, 'x'));
  qvl::BlankRect(u.w, 70, 3, 95, 3, 7, 1);
  EXPECT_EQ(RowText(u.w, 3, 69, 80), "x" + std::string(11, ' '));
  EXPECT_EQ(RowText(u.w, 4), std::string(80, 'x')) << "x2 = 95 must not run on into the next row";
  EXPECT_EQ(u.w.grid.at(80, 3).attr, 0x17);
  qvl::BlankRect(u.w, 1, 4, 10, 3, 7, 1);  // y2 < y1: nothing
  EXPECT_EQ(RowText(u.w, 4), std::string(80, 'x'));
}

TEST(ScreenFrames, FrameStyles) {
  struct Case {
    int style;
    std::string top, middle, bottom;
  } cases[] = {
      {1, "\xDA\xC4\xC4\xBF", "\xB3  \xB3", "\xC0\xC4\xC4\xD9"},
      {2, "\xC9\xCD\xCD\xBB", "\xBA  \xBA", "\xC8\xCD\xCD\xBC"},
      {3, "\xD6\xC4\xC4\xB7", "\xBA  \xBA", "\xD3\xC4\xC4\xBD"},
      {4, "\xD5\xCD\xCD\xB8", "\xB3  \xB3", "\xD4\xCD\xCD\xBE"},
      {0, "    ", "    ", "    "},
      {65, "AAAA", "A  A", "AAAA"},
  };
  for (const auto& c : cases) {
    Unit u;
    qvl::DrawFrame(u.w, 3, 2, 6, 4, 14, 1, c.style);
    EXPECT_EQ(RowText(u.w, 2, 3, 6), c.top) << c.style;
    EXPECT_EQ(RowText(u.w, 3, 3, 6), c.middle) << c.style;
    EXPECT_EQ(RowText(u.w, 4, 3, 6), c.bottom) << c.style;
    EXPECT_EQ(u.w.grid.at(3, 2).attr, 0x1E);
    EXPECT_EQ(u.w.grid.at(4, 3).attr, 0x07) << "a frame leaves the inside alone";
  }
}

TEST(ScreenFrames, PanelAndGrowPanelEndAsTheSamePanel) {
  Unit a, b;
  qvl::PutText(a.w, 1, 5, 0x07, std::string(80, '.'));
  b.w.grid = a.w.grid;
  qvl::DrawPanel(a.w, 1, 2, 79, 14, 15, 0, 2);
  b.w.GrowDelay = 100;
  int64_t t0 = b.clock.Ms();
  qvl::GrowPanel(b.w, 1, 2, 79, 14, 15, 0, 2);
  EXPECT_EQ(a.w.grid.cells, b.w.grid.cells);
  EXPECT_EQ(RowText(a.w, 5, 1, 3), "\xBA  ");
  int64_t took = b.clock.Ms() - t0;
  EXPECT_GT(took, 0);
  EXPECT_LT(took, 500) << "the whole growth takes well under half a second";
  EXPECT_GT(b.console.Presents(), 5) << "each step is shown";
  // Degenerate sizes end too.
  qvl::GrowPanel(b.w, 10, 10, 11, 11, 7, 0, 1);
  qvl::GrowPanel(b.w, 10, 10, 9, 9, 7, 0, 1);
}

TEST(ScreenRects, ScrollRectUpKeepsColoursOfTheBlankRow) {
  Unit u;
  for (int r = 1; r <= 25; ++r)
    qvl::PutText(u.w, 1, r, static_cast<uint8_t>(r),
                 std::string(80, static_cast<char>('a' + r % 26)));
  qvl::ScrollRect(u.w, 0, 1, 1, 80, 23);
  EXPECT_EQ(RowText(u.w, 1), std::string(80, 'a' + 2));
  EXPECT_EQ(u.w.grid.at(1, 1).attr, 2);
  EXPECT_EQ(RowText(u.w, 22), std::string(80, 'a' + 23));
  EXPECT_EQ(RowText(u.w, 23), std::string(80, ' '));
  EXPECT_EQ(u.w.grid.at(40, 23).attr, 23) << "blanked with PutChars: old colours stay";
  EXPECT_EQ(RowText(u.w, 24), std::string(80, 'a' + 24)) << "rows outside are untouched";
}

TEST(ScreenRects, ScrollRectDirections) {
  // A 3x3 block "abc/def/ghi" at (2,2); expected block after each direction.
  struct Case {
    int dir;
    const char* rows[3];
  } cases[] = {
      {0, {"def", "ghi", "   "}}, {1, {"   ", "abc", "def"}}, {2, {"bc ", "ef ", "hi "}},
      {3, {" ab", " de", " gh"}}, {7, {"abc", "def", "ghi"}},
  };
  for (const auto& c : cases) {
    Unit u;
    qvl::PutText(u.w, 2, 2, 7, "abc");
    qvl::PutText(u.w, 2, 3, 7, "def");
    qvl::PutText(u.w, 2, 4, 7, "ghi");
    qvl::ScrollRect(u.w, c.dir, 2, 2, 4, 4);
    for (int i = 0; i < 3; ++i)
      EXPECT_EQ(RowText(u.w, 2 + i, 2, 4), c.rows[i]) << c.dir << " row " << i;
    EXPECT_EQ(RowText(u.w, 5, 1, 5), "     ");
  }
}

TEST(ScreenRects, CopyRectOverlappingAndCut) {
  Unit u;
  qvl::PutText(u.w, 1, 1, 7, "0123456789");
  qvl::CopyRect(u.w, 1, 1, 8, 1, 3, 1);  // overlapping, to the right
  EXPECT_EQ(RowText(u.w, 1, 1, 10), "0101234567");
  qvl::CopyRect(u.w, 3, 1, 10, 1, 1, 1);  // overlapping, to the left
  EXPECT_EQ(RowText(u.w, 1, 1, 10), "0123456767");
  // A target running past the last cell is cut.
  qvl::CopyRect(u.w, 1, 1, 10, 2, 75, 24);
  EXPECT_EQ(RowText(u.w, 24, 75, 80), "012345");
  EXPECT_EQ(RowText(u.w, 25, 1, 4), "6767");  // runs on from row 24
  EXPECT_EQ(u.w.WindowError, 0);
}

TEST(ScreenWindows, EleventhOpenWindowDrawsButDoesNotSave) {
  Unit u;
  qvl::PutText(u.w, 1, 1, 0x07, "under");
  qvl::MoveCursor(u.w, 7, 9);
  qvl::SetCursorLines(u.w, 0x24, 0x37);
  qvl::OpenWindow(u.w, 1, 1, 20, 5, 15, 1, 2);
  ASSERT_EQ(u.w.windowCount, 1);
  const qvl::WindowRecord& first = u.w.windows[0];
  EXPECT_EQ(first.image.size(), 100u);
  EXPECT_EQ(first.image[0].ch, 'u');
  EXPECT_EQ(first.cursorCol, 7);
  EXPECT_EQ(first.cursorRow, 9);
  EXPECT_EQ(first.cursorStart, 4);  // low four bits, as ReadCursor gives them
  EXPECT_EQ(first.cursorEnd, 7);
  for (int i = 2; i <= 10; ++i) qvl::OpenWindow(u.w, i, i, i + 20, i + 5, 15, 1, 1);
  EXPECT_EQ(u.w.windowCount, 10);
  EXPECT_EQ(u.w.WindowError, 0);
  qvl::OpenWindow(u.w, 50, 10, 70, 20, 14, 4, 1);
  EXPECT_EQ(u.w.windowCount, 10);
  EXPECT_EQ(u.w.WindowError, qvl::kWinMaxWindows);
  EXPECT_EQ(u.w.grid.at(50, 10).ch, 0xDA) << "the panel is still drawn";
  EXPECT_EQ(u.w.grid.at(60, 15).attr, 0x4E);
}

TEST(ScreenWindows, OpenWindowNeedsTheVisibleScreen) {
  Unit u;
  u.w.activeScreen = 1;
  qvl::OpenWindow(u.w, 1, 1, 10, 5, 15, 1, 2);
  EXPECT_EQ(u.w.WindowError, qvl::kWinVisibleForWindow);
  EXPECT_EQ(u.w.windowCount, 0);
  EXPECT_EQ(u.w.grid.at(1, 1).ch, ' ');
  uint8_t key = 0;
  qvl::KeyMessage(u.w, 1, 1, 15, 1, "hello", key);
  EXPECT_EQ(u.w.WindowError, qvl::kWinVisibleForMessage);
}

TEST(ScreenWindows, ErrorTextsAndFatalMode) {
  EXPECT_EQ(qvl::WindowErrorText(2), "Max Windows Exceeded");
  EXPECT_EQ(qvl::WindowErrorText(12), "");
  EXPECT_EQ(qvl::WindowErrorText(14), "?) -- Utterly confused");
  Unit u;
  qvl::RaiseWindowError(u.w, 9);
  EXPECT_EQ(u.w.WindowError, 9);
  EXPECT_TRUE(u.console.finalLines.empty());
  u.w.WindowFatal = true;
  int64_t t0 = u.clock.Ms();
  try {
    qvl::RaiseWindowError(u.w, 2);
    FAIL() << "fatal mode ends the program";
  } catch (const qvl::ProgramExit& e) {
    EXPECT_EQ(e.code, 0);
  }
  ASSERT_EQ(u.console.finalLines.size(), 1u);
  EXPECT_EQ(u.console.finalLines[0], "Fatal Error (WinVex -- Max Windows Exceeded");
  EXPECT_EQ(u.clock.Ms() - t0, 5000);
}

TEST(ScreenCursor, ShapesAndPosition) {
  Unit u;
  int col, row, start, end;
  struct Case {
    void (*set)(WindowUnit&);
    int start, end;
  } cases[] = {
      {qvl::CursorInsertShape, 4, 7}, {qvl::CursorNormalShape, 6, 7}, {qvl::CursorHide, 14, 0}};
  for (auto c : cases) {
    c.set(u.w);
    qvl::ReadCursor(u.w, col, row, start, end);
    EXPECT_EQ(start, c.start);
    EXPECT_EQ(end, c.end);
  }
  qvl::MoveCursor(u.w, 12, 20);
  qvl::ReadCursor(u.w, col, row, start, end);
  EXPECT_EQ(col, 12);
  EXPECT_EQ(row, 20);
}

TEST(ScreenKeys, ExtendedCodeTable) {
  struct Case {
    int scan, code;
  } cases[] = {{72, 200},  {59, 187}, {133, 139}, {33, 161}, {71, 199}, {75, 203},  {77, 205},
               {79, 207},  {82, 210}, {83, 211},  {32, 160}, {15, 143}, {127, 255}, {140, 146},
               {134, 140}, {1, -1},   {14, -1},   {26, -1},  {39, -1},  {51, -1},   {58, -1},
               {69, -1},   {74, -1},  {76, -1},   {78, -1},  {141, -1}, {255, -1}};
  for (auto c : cases)
    EXPECT_EQ(qvl::ExtendedKeyCode(static_cast<uint8_t>(c.scan)), c.code) << c.scan;
}

TEST(ScreenKeys, ReadKeyCodeDropsUnknownExtendedKeysAndAppliesHook) {
  Unit u;
  u.console.QueueKeys("a");
  u.console.QueueExtended(1);  // dropped
  u.console.QueueExtended(72);
  u.console.QueueExtended(133);
  EXPECT_EQ(qvl::ReadKeyCode(u.w), 97);
  EXPECT_EQ(qvl::ReadKeyCode(u.w), 200) << "scan 1 dropped, the next key read";
  int idle = 0;
  u.w.IdleHook = [&] { ++idle; };
  u.w.KeyHook = [](uint8_t& k) { k = static_cast<uint8_t>(k + 1); };
  EXPECT_EQ(qvl::ReadKeyCode(u.w), 140);
  EXPECT_GE(idle, 1);
  EXPECT_GE(u.console.Presents(), 3) << "the grid is shown before each wait";
}

TEST(ScreenKeys, MouseCodes) {
  struct Case {
    host::MouseEvent ev;
    int code;
  } cases[] = {
      {{true, false, 70, 3}, 133},  // a button counts wherever it is pressed
      {{false, true, 40, 13}, 132},
      {{false, false, 40, 1}, 128},  // wheel up / down arrive as
                                     // reports at the top / bottom
      {{false, false, 40, 25}, 129},
      {{false, false, 1, 13}, 130},
      {{false, false, 80, 13}, 131},
  };
  for (const auto& c : cases) {
    Unit u(true);
    ASSERT_TRUE(u.w.MousePresent);
    u.console.QueueMouse(c.ev);
    u.console.QueueMouse({true, false, 1, 1});  // drained after a button press
    u.console.QueueKeys("k");
    EXPECT_EQ(qvl::ReadKeyCode(u.w), c.code);
    if (c.code >= 132) {
      EXPECT_EQ(qvl::ReadKeyCode(u.w), 'k') << "pending presses of the button are drained";
    }
  }
  Unit u(true);
  u.console.QueueMouse({false, false, 40, 13});  // at the resting place: no code, key wins
  u.console.QueueKeys("z");
  EXPECT_EQ(qvl::ReadKeyCode(u.w), 'z');
}

TEST(ScreenKeys, KeyMessageRestoresTheLine) {
  Unit u;
  qvl::PutText(u.w, 1, 25, 0x1F, std::string(80, '-'));
  u.console.QueueExtended(83);
  uint8_t key = 0;
  qvl::KeyMessage(u.w, 5, 25, 14, 4, "Press a key", key);
  EXPECT_EQ(key, 211);
  EXPECT_EQ(RowText(u.w, 25), std::string(80, '-'));
  EXPECT_EQ(u.w.grid.at(5, 25).attr, 0x1F);
  EXPECT_EQ(u.console.Shown().at(5, 25).ch, 'P') << "the message was shown while waiting";
  EXPECT_EQ(u.console.Shown().at(5, 25).attr, 0x4E);
}

}  // namespace
