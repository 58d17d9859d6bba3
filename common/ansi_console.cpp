#include "common/ansi_console.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace qvl {

namespace {

// ANSI colour n (0 black, 1 red, 2 green, 3 yellow, 4 blue, 5 magenta, 6 cyan, 7 white) as
// the PC colour number.
constexpr uint8_t kPcColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

constexpr int kAnyRow = std::numeric_limits<int>::max();  // a lastRow that never stops

}  // namespace

void AnsiConsole::Write(std::string_view bytes) {
  while (!bytes.empty()) bytes.remove_prefix(WriteWhileAbove(bytes, kAnyRow));
}

void AnsiConsole::Put(uint8_t byte) {
  Step(byte);
  Settle();
}

size_t AnsiConsole::WriteWhileAbove(std::string_view bytes, int lastRow) {
  const host::Grid& g = w_.grid;
  size_t done = 0;
  if (!bytes.empty() && g.cursorRow > lastRow) {
    Put(static_cast<uint8_t>(bytes[0]));
    return 1;
  }
  while (done < bytes.size()) {
    if (!parser_.InSequence()) {
      const std::string_view rest = bytes.substr(done);
      const size_t run = parser_.PlainRun(rest);
      if (run > 0) {
        done += PrintRun(rest.substr(0, run), lastRow);
        if (g.cursorRow > lastRow) break;
        continue;
      }
    }
    AnsiAction::Kind kind = AnsiAction::kNone;
    done += parser_.Scan(bytes.substr(done), kind);
    Apply(kind, static_cast<uint8_t>(bytes[done - 1]));
    if (g.cursorRow > lastRow) break;
  }
  Settle();
  return done;
}

void AnsiConsole::SetBottomRow(int bottom) { bottom_ = std::clamp(bottom, 1, host::kScreenRows); }

void AnsiConsole::Step(uint8_t byte) { Apply(parser_.Step(byte), byte); }

void AnsiConsole::Apply(AnsiAction::Kind kind, uint8_t byte) {
  switch (kind) {
    case AnsiAction::kPrint: {
      const char ch = static_cast<char>(byte);
      PrintRun(std::string_view(&ch, 1), kAnyRow);
      break;
    }
    case AnsiAction::kControl: Control(byte); break;
    case AnsiAction::kCsi: Csi(parser_.Sequence()); break;
    case AnsiAction::kNone: break;
  }
}

void AnsiConsole::ClampCursor() {
  host::Grid& g = w_.grid;
  g.cursorCol = std::clamp(g.cursorCol, 1, host::kScreenCols);
  g.cursorRow = std::clamp(g.cursorRow, 1, host::kScreenRows);
}

// Plain characters from the cursor on, each in the current colour; past column 80 the
// cursor goes to column 1 of the next line (scrolling at the bottom limit). Stops after
// a line feed that leaves the cursor below lastRow; returns the characters written.
size_t AnsiConsole::PrintRun(std::string_view text, int lastRow) {
  ClampCursor();
  host::Grid& g = w_.grid;
  size_t done = 0;
  while (done < text.size()) {
    const size_t room = static_cast<size_t>(host::kScreenCols - g.cursorCol + 1);
    const size_t n = std::min(text.size() - done, room);
    host::Cell* cell = RowCells(g.cursorRow) + (g.cursorCol - 1);
    for (size_t i = 0; i < n; ++i) cell[i] = {static_cast<uint8_t>(text[done + i]), attr_};
    done += n;
    g.cursorCol += static_cast<int>(n);
    if (g.cursorCol > host::kScreenCols) {
      g.cursorCol = 1;
      LineFeed();
      if (g.cursorRow > lastRow) break;
    }
  }
  return done;
}

void AnsiConsole::LineFeed() {
  host::Grid& g = w_.grid;
  if (g.cursorRow == bottom_) {
    // Scroll rows 1..bottom up; the new bottom row is blank in the current colour. The rows
    // turn as a ring here and are put in place once at the end of the write.
    scrolled_ = (scrolled_ + 1) % bottom_;
    std::fill_n(RowCells(bottom_), host::kScreenCols, host::Cell{' ', attr_});
  } else if (g.cursorRow < host::kScreenRows) {
    ++g.cursorRow;
  }
}

host::Cell* AnsiConsole::RowCells(int row) {
  const int physical = row <= bottom_ ? (row - 1 + scrolled_) % bottom_ : row - 1;
  return w_.grid.cells.data() + physical * host::kScreenCols;
}

void AnsiConsole::Settle() {
  if (scrolled_ == 0) return;
  // The rows that scrolled to the top of the ring go to the end of the scrolling rows.
  host::Cell* first = w_.grid.cells.data();
  const size_t turned = static_cast<size_t>(scrolled_) * host::kScreenCols;
  const size_t kept = static_cast<size_t>(bottom_) * host::kScreenCols - turned;
  unsigned char spare[sizeof(host::Cell) * host::kScreenCols * host::kScreenRows];
  std::memcpy(spare, first, turned * sizeof(host::Cell));
  std::memmove(first, first + turned, kept * sizeof(host::Cell));
  std::memcpy(first + kept, spare, turned * sizeof(host::Cell));
  scrolled_ = 0;
}

void AnsiConsole::ClearRows() {
  scrolled_ = 0;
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
      std::fill(RowCells(g.cursorRow) + (g.cursorCol - 1), RowCells(g.cursorRow) + host::kScreenCols,
                host::Cell{' ', attr_});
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
