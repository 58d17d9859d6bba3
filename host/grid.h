// The local screen as plain data: 80 x 25 cells of (code page 437 character, attribute),
// plus the cursor. The window unit and the ANSI console stream write it; a terminal
// backend draws it. Nothing here draws or reads a device.
#pragma once

#include <array>
#include <cstdint>

namespace host {

constexpr int kScreenCols = 80;
constexpr int kScreenRows = 25;

struct Cell {
  uint8_t ch = ' ';
  uint8_t attr = 0x07;  // background * 16 + foreground
  bool operator==(const Cell&) const = default;
};

struct Grid {
  std::array<Cell, size_t{kScreenCols} * kScreenRows> cells{};
  int cursorCol = 1;        // 1-based
  int cursorRow = 1;        // 1-based
  uint8_t cursorStart = 6;  // scan lines, as the PC cursor shape; start > end hides it
  uint8_t cursorEnd = 7;

  // Cell at 1-based column and row; callers keep both inside the grid.
  Cell& at(int col, int row) { return cells[(row - 1) * kScreenCols + (col - 1)]; }
  const Cell& at(int col, int row) const { return cells[(row - 1) * kScreenCols + (col - 1)]; }
};

}  // namespace host
