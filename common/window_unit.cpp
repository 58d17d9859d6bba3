// The window unit's operations on the cell grid.
#include "common/window_unit.h"

#include <algorithm>
#include <new>

#include "common/exit.h"

namespace qvl {

namespace {

constexpr int kCells = host::kScreenCols * host::kScreenRows;

// Cell number of (col, row); may lie outside the grid, then the write is cut.
int CellIndex(int col, int row) { return (row - 1) * host::kScreenCols + (col - 1); }

host::Cell* CellAt(host::Grid& g, int index) {
  return (index >= 0 && index < kCells) ? &g.cells[index] : nullptr;
}

struct FrameChars {
  uint8_t tl, tr, bl, br, h, v;
};

FrameChars FrameStyle(int style) {
  switch (style) {
    case 0: return {32, 32, 32, 32, 32, 32};
    case 1: return {218, 191, 192, 217, 196, 179};
    case 2: return {201, 187, 200, 188, 205, 186};
    case 3: return {214, 183, 211, 189, 196, 186};
    case 4: return {213, 184, 212, 190, 205, 179};
    default: {
      auto v = static_cast<uint8_t>(style);
      return {v, v, v, v, v, v};
    }
  }
}

std::string_view Cut80(std::string_view text) {
  return text.substr(0, std::min<size_t>(text.size(), 80));
}

// The grid's cells from..to (cell numbers, clipped to the grid; none when to < from) are
// about to be used: whatever holds writes back for them applies them.
void SettleCells(const WindowUnit& w, int from, int to) {
  if (!w.SettleHook) return;
  from = std::max(from, 0);
  to = std::min(to, kCells - 1);
  if (from <= to) w.SettleHook(from / host::kScreenCols + 1, to / host::kScreenCols + 1);
}

// The whole grid or the cursor is about to be used.
void Settle(const WindowUnit& w) {
  if (w.SettleHook) w.SettleHook(1, host::kScreenRows);
}

}  // namespace

void InitScreen(WindowUnit& w, host::Console& console, host::Clock& clock) {
  w.VideoSegment = 0xB800;
  w.SnowCheck = false;
  w.activeScreen = 0;
  w.console = &console;
  w.clock = &clock;
}

void InitWindowUnit(WindowUnit& w) {
  w.ScreenRows = host::kScreenRows;
  w.WindowError = 0;
  w.WindowFatal = false;
}

void InitKeyReader(WindowUnit& w) {
  w.MousePresent = w.console != nullptr && w.console->MouseAvailable();
  if (w.MousePresent) w.MouseSlack = 1;
  w.IdleHook = [] {};
  w.KeyHook = [](uint8_t&) {};
}

void Present(WindowUnit& w) {
  Settle(w);
  if (w.console) w.console->Present(w.grid);
}

std::string WindowErrorText(uint16_t code) {
  switch (code) {
    case 1: return "Max screens exceeded";
    case 2: return "Max Windows Exceeded";
    case 3: return "Insufficient memory to create screen";
    case 4: return "Screen not saved cannot activate.";
    case 5: return "Screen has not been created - cannot activate";
    case 6: return "Screen has not been created - cannot dispose";
    case 7: return "Screen has not been created - cannot restore";
    case 8: return "Screen does not exist cannot clear";
    case 9: return "Insufficient memory for Screen Copy/Move";
    case 10: return "Visible screen must be active for Window operations";
    case 11: return "Visible screen must be active for Message operations";
    case 12: return "";
    case 13: return "Can only save 25 screen lines - check CONST SavedLines";
    default: return "?) -- Utterly confused";
  }
}

void RaiseWindowError(WindowUnit& w, uint16_t code) {
  w.WindowError = code;
  if (!w.WindowFatal) return;
  if (w.console) w.console->FinalLine(w.fatalPrefix + WindowErrorText(code));
  if (w.clock) w.clock->Sleep(5000);
  Halt(0);
}

void PutText(WindowUnit& w, int col, int row, uint8_t attr, std::string_view text) {
  int index = CellIndex(col, row);
  SettleCells(w, index, index + static_cast<int>(text.size()) - 1);
  for (char c : text) {
    if (host::Cell* cell = CellAt(w.grid, index)) *cell = {static_cast<uint8_t>(c), attr};
    ++index;
  }
}

void PutChars(WindowUnit& w, int col, int row, std::string_view text) {
  int index = CellIndex(col, row);
  SettleCells(w, index, index + static_cast<int>(text.size()) - 1);
  for (char c : text) {
    if (host::Cell* cell = CellAt(w.grid, index)) cell->ch = static_cast<uint8_t>(c);
    ++index;
  }
}

void SaveRect(const WindowUnit& w, int x1, int y1, int x2, int y2, std::vector<host::Cell>& image) {
  image.clear();
  if (x2 < x1 || y2 < y1) return;
  SettleCells(w, CellIndex(x1, y1), CellIndex(x2, y2));
  image.reserve(static_cast<size_t>(x2 - x1 + 1) * static_cast<size_t>(y2 - y1 + 1));
  for (int row = y1; row <= y2; ++row) {
    int index = CellIndex(x1, row);
    for (int col = x1; col <= x2; ++col, ++index)
      image.push_back((index >= 0 && index < kCells) ? w.grid.cells[index] : host::Cell{});
  }
}

void RestoreRect(WindowUnit& w, int x1, int y1, int x2, int y2,
                 const std::vector<host::Cell>& image) {
  if (x2 < x1 || y2 < y1) return;
  SettleCells(w, CellIndex(x1, y1), CellIndex(x2, y2));
  size_t next = 0;
  for (int row = y1; row <= y2; ++row) {
    int index = CellIndex(x1, row);
    for (int col = x1; col <= x2; ++col, ++index) {
      if (next >= image.size()) return;
      const host::Cell& src = image[next++];
      if (host::Cell* cell = CellAt(w.grid, index)) *cell = src;
    }
  }
}

uint8_t ColorAttr(int foreground, int background) {
  return static_cast<uint8_t>(background * 16 + foreground);
}

std::string RepeatChar(int count, char ch) {
  if (count <= 0) return {};
  if (count > 80) return std::string(1, ch);
  return std::string(static_cast<size_t>(count), ch);
}

void WriteText(WindowUnit& w, int col, int row, int fg, int bg, std::string_view text) {
  PutText(w, col, row, ColorAttr(fg, bg), Cut80(text));
}

void WriteCentred(WindowUnit& w, int row, int fg, int bg, std::string_view text) {
  text = Cut80(text);
  // An 80-character text would start at column 0, one cell before the row.
  int col = std::max(1, 40 - static_cast<int>(text.size()) / 2);
  PutText(w, col, row, ColorAttr(fg, bg), text);
}

void BlankRect(WindowUnit& w, int x1, int y1, int x2, int y2, int fg, int bg) {
  if (x2 > 80) x2 = 80;
  if (y2 < y1) return;
  std::string blank = RepeatChar(x2 - x1 + 1, ' ');
  uint8_t attr = ColorAttr(fg, bg);
  for (int row = y1; row <= y2; ++row) PutText(w, x1, row, attr, blank);
}

void DrawFrame(WindowUnit& w, int x1, int y1, int x2, int y2, int fg, int bg, int style) {
  FrameChars f = FrameStyle(style);
  uint8_t attr = ColorAttr(fg, bg);
  std::string h = RepeatChar(x2 - x1 - 1, static_cast<char>(f.h));
  auto one = [](uint8_t c) { return std::string(1, static_cast<char>(c)); };
  PutText(w, x1, y1, attr, one(f.tl));
  PutText(w, x1 + 1, y1, attr, h);
  PutText(w, x2, y1, attr, one(f.tr));
  for (int row = y1 + 1; row <= y2 - 1; ++row) {
    PutText(w, x1, row, attr, one(f.v));
    PutText(w, x2, row, attr, one(f.v));
  }
  PutText(w, x1, y2, attr, one(f.bl));
  PutText(w, x1 + 1, y2, attr, h);
  PutText(w, x2, y2, attr, one(f.br));
}

void DrawPanel(WindowUnit& w, int x1, int y1, int x2, int y2, int fg, int bg, int style) {
  DrawFrame(w, x1, y1, x2, y2, fg, bg, style);
  BlankRect(w, x1 + 1, y1 + 1, x2 - 1, y2 - 1, fg, bg);
}

void GrowPanel(WindowUnit& w, int x1, int y1, int x2, int y2, int fg, int bg, int style) {
  int step = (2 * (y2 - y1 + 1) > (x2 - x1 + 1)) ? 2 : 1;
  int right = (x2 - x1) / 2 + x1 + 2, left = right - 3;
  int bottom = (y2 - y1) / 2 + y1 + 2, top = bottom - 3;
  if (x2 - x1 < 3) left = x1, right = x2;
  if (y2 - y1 < 3) top = y1, bottom = y2;
  // Each step brings every edge closer to its target, so 100 steps is more than any grid needs.
  for (int guard = 0; guard < 100; ++guard) {
    DrawPanel(w, left, top, right, bottom, fg, bg, style);
    left = std::max(left - step, x1);
    if (top > y1) --top;
    right = std::min(right + step, x2);
    if (bottom < y2) ++bottom;
    if (w.GrowDelay > 0) {
      Present(w);
      if (w.clock) w.clock->Sleep(kGrowStepMs);
    }
    if (left == x1 && top == y1 && right == x2 && bottom == y2) break;
  }
  DrawPanel(w, x1, y1, x2, y2, fg, bg, style);
}

void CopyRect(WindowUnit& w, int x1, int y1, int x2, int y2, int toCol, int toRow) {
  w.WindowError = 0;
  std::vector<host::Cell> image;
  try {
    SaveRect(w, x1, y1, x2, y2, image);
  } catch (const std::bad_alloc&) {
    RaiseWindowError(w, kWinNoMemoryCopy);
    return;
  }
  RestoreRect(w, toCol, toRow, toCol + x2 - x1, toRow + y2 - y1, image);
}

void ScrollRect(WindowUnit& w, int direction, int x1, int y1, int x2, int y2) {
  w.WindowError = 0;
  switch (direction) {
    case 0:
      CopyRect(w, x1, y1 + 1, x2, y2, x1, y1);
      PutChars(w, x1, y2, RepeatChar(x2 - x1 + 1, ' '));
      break;
    case 1:
      CopyRect(w, x1, y1, x2, y2 - 1, x1, y1 + 1);
      PutChars(w, x1, y1, RepeatChar(x2 - x1 + 1, ' '));
      break;
    case 2:
      CopyRect(w, x1 + 1, y1, x2, y2, x1, y1);
      for (int row = y1; row <= y2; ++row) PutChars(w, x2, row, " ");
      break;
    case 3:
      CopyRect(w, x1, y1, x2 - 1, y2, x1 + 1, y1);
      for (int row = y1; row <= y2; ++row) PutChars(w, x1, row, " ");
      break;
    default: break;
  }
}

void SaveUnder(WindowUnit& w, int x1, int y1, int x2, int y2, int, int, int) {
  if (w.windowCount >= kMaxWindows) {
    RaiseWindowError(w, kWinMaxWindows);
    return;
  }
  w.WindowError = 0;
  WindowRecord& rec = w.windows[w.windowCount++];
  try {
    SaveRect(w, x1, y1, x2, y2, rec.image);
  } catch (const std::bad_alloc&) {
    rec.image.clear();
    RaiseWindowError(w, kWinNoMemory);
    return;
  }
  auto b = [](int v) { return static_cast<uint8_t>(v); };
  rec.x1 = b(x1), rec.y1 = b(y1), rec.x2 = b(x2), rec.y2 = b(y2);
  int col, row, start, end;
  ReadCursor(w, col, row, start, end);
  rec.cursorCol = b(col), rec.cursorRow = b(row), rec.cursorStart = b(start),
  rec.cursorEnd = b(end);
}

void OpenWindow(WindowUnit& w, int x1, int y1, int x2, int y2, int fg, int bg, int style) {
  if (w.activeScreen != 0) {
    w.WindowError = kWinVisibleForWindow;
    return;
  }
  w.WindowError = 0;
  SaveUnder(w, x1, y1, x2, y2, fg, bg, style);
  DrawPanel(w, x1, y1, x2, y2, fg, bg, style);
}

void KeyMessage(WindowUnit& w, int col, int row, int fg, int bg, std::string_view text,
                uint8_t& key) {
  text = Cut80(text);
  if (w.activeScreen != 0) {
    w.WindowError = kWinVisibleForMessage;
    return;
  }
  int len = static_cast<int>(text.size());
  std::vector<host::Cell> saved;
  SaveRect(w, col, row, col + len - 1, row, saved);
  WriteText(w, col, row, fg, bg, text);
  key = ReadKeyCode(w);
  RestoreRect(w, col, row, col + len - 1, row, saved);
}

void MoveCursor(WindowUnit& w, int col, int row) {
  Settle(w);
  w.grid.cursorCol = std::clamp(col, 1, host::kScreenCols);
  w.grid.cursorRow = std::clamp(row, 1, host::kScreenRows);
}

void ReadCursor(const WindowUnit& w, int& col, int& row, int& startLine, int& endLine) {
  Settle(w);
  col = w.grid.cursorCol;
  row = w.grid.cursorRow;
  startLine = w.grid.cursorStart & 0x0F;
  endLine = w.grid.cursorEnd & 0x0F;
}

void SetCursorLines(WindowUnit& w, int startLine, int endLine) {
  Settle(w);
  w.grid.cursorStart = static_cast<uint8_t>(startLine);
  w.grid.cursorEnd = static_cast<uint8_t>(endLine);
}

void CursorInsertShape(WindowUnit& w) { SetCursorLines(w, 4, 7); }
void CursorNormalShape(WindowUnit& w) { SetCursorLines(w, 6, 7); }
void CursorHide(WindowUnit& w) { SetCursorLines(w, 14, 0); }

int ExtendedKeyCode(uint8_t s) {
  bool shifted = s == 15 || (s >= 16 && s <= 25) || (s >= 30 && s <= 38) || (s >= 44 && s <= 50) ||
                 (s >= 59 && s <= 68) || (s >= 71 && s <= 73) || s == 75 || s == 77 ||
                 (s >= 79 && s <= 127);
  if (shifted) return static_cast<uint8_t>(s + 128);
  if (s >= 128 && s <= 140) return s + 6;
  return -1;
}

namespace {

// The mouse part of one poll: a code 128..133, or -1. The pointer rests at the centre of
// the screen (column 40, row 13 as the driver counted them from 0: 39, 12); a report with a
// button gives the button code; one without (wheel, motion) gives the direction it points.
int MouseCode(WindowUnit& w) {
  std::optional<host::MouseEvent> ev = w.console->ReadMouse();
  if (!ev) return -1;
  int code = -1;
  if (ev->left && !ev->right) {
    code = 133;
  } else if (ev->right && !ev->left) {
    code = 132;
  }
  if (code >= 0) {
    if (w.clock) w.clock->Sleep(200);
    while (w.console->ReadMouse()) {
    }
    return code;
  }
  if (ev->left || ev->right) return -1;
  int col = ev->col - 1, row = ev->row - 1;
  if (row - 13 > 1) return 129;
  if (13 - row > 1) return 128;
  if (col - 40 > w.MouseSlack) return 131;
  if (40 - col > w.MouseSlack) return 130;
  return -1;
}

}  // namespace

uint8_t ReadKeyCode(WindowUnit& w) {
  int code = -1;
  Present(w);
  if (w.MousePresent && w.console) {
    for (;;) {
      if (w.IdleHook) w.IdleHook();
      code = MouseCode(w);
      if (code >= 0 || w.console->KeyReady()) break;
      if (w.console->WaitFd() < 0 && !w.console->Ready()) break;  // nothing will wake a wait
      host::Waitable* src[] = {w.console};
      if (w.clock) {
        w.clock->WaitUntil(src, w.clock->Ms() + 60000);
      }
    }
  } else if (w.IdleHook) {
    w.IdleHook();
  }
  while (code < 0) {
    uint8_t ch = w.console->ReadKey();
    if (ch != 0) {
      code = ch;
    } else {
      code = ExtendedKeyCode(w.console->ReadKey());
    }
  }
  auto result = static_cast<uint8_t>(code);
  if (w.KeyHook) w.KeyHook(result);
  return result;
}

}  // namespace qvl
