#include "common/ansi_console.h"

#include <algorithm>

namespace qvl {

namespace {

// ANSI colour n (0 black, 1 red, 2 green, 3 yellow, 4 blue, 5 magenta, 6 cyan, 7 white) as
// the PC colour number.
constexpr uint8_t kPcColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

}  // namespace

void AnsiConsole::Write(std::string_view bytes) {
  for (char c : bytes) Put(static_cast<uint8_t>(c));
}

void AnsiConsole::Put(uint8_t byte) {
  AnsiAction a = parser_.Feed(byte);
  if (a.kind != AnsiAction::kNone) Apply(a);
}

void AnsiConsole::SetBottomRow(int bottom) { bottom_ = std::clamp(bottom, 1, host::kScreenRows); }

void AnsiConsole::Apply(const AnsiAction& a) {
  switch (a.kind) {
    case AnsiAction::kPrint: PrintChar(a.ch); break;
    case AnsiAction::kControl: Control(a.ch); break;
    case AnsiAction::kCsi: Csi(a); break;
    case AnsiAction::kNone: break;
  }
}

void AnsiConsole::ClampCursor() {
  host::Grid& g = w_.grid;
  g.cursorCol = std::clamp(g.cursorCol, 1, host::kScreenCols);
  g.cursorRow = std::clamp(g.cursorRow, 1, host::kScreenRows);
}

void AnsiConsole::PrintChar(uint8_t ch) {
  ClampCursor();
  host::Grid& g = w_.grid;
  g.at(g.cursorCol, g.cursorRow) = {ch, attr_};
  if (++g.cursorCol > host::kScreenCols) {
    g.cursorCol = 1;
    LineFeed();
  }
}

void AnsiConsole::LineFeed() {
  host::Grid& g = w_.grid;
  if (g.cursorRow == bottom_) {
    // Scroll rows 1..bottom up; the new bottom row is blank in the current colour.
    auto first = g.cells.begin();
    auto last = first + bottom_ * host::kScreenCols;
    std::copy(first + host::kScreenCols, last, first);
    std::fill(last - host::kScreenCols, last, host::Cell{' ', attr_});
  } else if (g.cursorRow < host::kScreenRows) {
    ++g.cursorRow;
  }
}

void AnsiConsole::ClearRows() {
  std::fill(w_.grid.cells.begin(), w_.grid.cells.begin() + bottom_ * host::kScreenCols,
            host::Cell{' ', attr_});
  w_.grid.cursorCol = 1;
  w_.grid.cursorRow = 1;
}

void AnsiConsole::Control(uint8_t ch) {
  ClampCursor();
  host::Grid& g = w_.grid;
  switch (ch) {
    case 7:
      if (w_.console) w_.console->Bell();
      break;
    case 8:
      if (g.cursorCol > 1) --g.cursorCol;
      break;
    case 9:
      g.cursorCol = std::min(((g.cursorCol - 1) / 8 + 1) * 8 + 1, host::kScreenCols);
      break;
    case 10: LineFeed(); break;
    case 12: ClearRows(); break;
    case 13: g.cursorCol = 1; break;
    default: break;  // NUL
  }
}

void AnsiConsole::Sgr(const AnsiAction& a) {
  int count = std::max(a.paramCount, 1);
  for (int i = 0; i < count; ++i) {
    int p = a.Param(i, 0);
    if (p == 0) {
      attr_ = 0x07;
    } else if (p == 1) {
      attr_ |= 0x08;
    } else if (p == 5) {
      attr_ |= 0x80;
    } else if (p >= 30 && p <= 37) {
      attr_ = static_cast<uint8_t>((attr_ & 0xF8) | kPcColour[p - 30]);
    } else if (p >= 40 && p <= 47) {
      attr_ = static_cast<uint8_t>((attr_ & 0x8F) | (kPcColour[p - 40] << 4));
    }
  }
}

void AnsiConsole::Csi(const AnsiAction& a) {
  if (a.privateMark) return;
  ClampCursor();
  host::Grid& g = w_.grid;
  int n = std::max(a.Param(0, 1), 1);
  // Moving down stops at the bottom of the scrolling rows, unless already below them.
  int lowest = g.cursorRow <= bottom_ ? bottom_ : host::kScreenRows;
  switch (a.final) {
    case 'm': Sgr(a); break;
    case 'J':
      if (a.Param(0, 0) == 2) ClearRows();
      break;
    case 'K':
      for (int col = g.cursorCol; col <= host::kScreenCols; ++col) g.at(col, g.cursorRow) = {' ', attr_};
      break;
    case 'H':
    case 'f':
      g.cursorRow = std::clamp(a.Param(0, 1), 1, host::kScreenRows);
      g.cursorCol = std::clamp(a.Param(1, 1), 1, host::kScreenCols);
      break;
    case 'A': g.cursorRow = std::max(g.cursorRow - n, 1); break;
    case 'B': g.cursorRow = std::min(g.cursorRow + n, lowest); break;
    case 'C': g.cursorCol = std::min(g.cursorCol + n, host::kScreenCols); break;
    case 'D': g.cursorCol = std::max(g.cursorCol - n, 1); break;
    case 's':
      savedCol_ = g.cursorCol;
      savedRow_ = g.cursorRow;
      break;
    case 'u':
      g.cursorCol = savedCol_;
      g.cursorRow = savedRow_;
      break;
    default: break;
  }
}

}  // namespace qvl
