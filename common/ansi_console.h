// The console stream: what a program writes to its console, interpreted as an ANSI console
// driver did, applied to the window unit's grid at the grid's cursor. SGR 0, 1, 5, 30-37,
// 40-47 (PC colour order), ESC [2J, ESC [K, H/f, A/B/C/D, s/u; BS, CR, LF (scrolls the rows
// from 1 to the bottom limit), FF (clears), TAB, BEL (the console's bell). Unknown sequences
// are dropped. Writing never presents; the owner presents once per burst.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/ansi_parser.h"
#include "common/window_unit.h"

namespace qvl {

class AnsiConsole {
 public:
  explicit AnsiConsole(WindowUnit& unit) : w_(unit) {}

  void Write(std::string_view bytes);
  void Put(uint8_t byte);
  // Writes bytes up to and including the first one after which the cursor is below
  // lastRow (at once when it already is); returns how many were written. A caller that
  // keeps rows free below lastRow acts after each return, exactly as if it had written
  // byte by byte and looked at the cursor after each.
  size_t WriteWhileAbove(std::string_view bytes, int lastRow);

  // Rows 1..bottom scroll and are cleared by ESC [2J / FF; rows below are left alone (the
  // door's status bar on rows 24 and 25). Default 25; kept within 1..25.
  void SetBottomRow(int bottom);
  int BottomRow() const { return bottom_; }

  // The current text attribute (background * 16 + foreground, blink in the top bit).
  uint8_t Attr() const { return attr_; }
  void SetAttr(uint8_t attr) { attr_ = attr; }
  // True while the bytes written so far end inside an escape sequence.
  bool InSequence() const { return parser_.InSequence(); }

 private:
  void Step(uint8_t byte);
  // Carries out what the parser made of byte.
  void Apply(AnsiAction::Kind kind, uint8_t byte);
  size_t PrintRun(std::string_view text, int lastRow);
  void Control(uint8_t ch);
  void Csi(const AnsiAction& a);
  void Sgr(const AnsiAction& a);
  size_t WholeSgr(std::string_view text);
  // One common case between sequences, written without the parser: the bytes it took (0:
  // none, the parser takes the next byte).
  size_t Unparsed(std::string_view rest, int lastRow);
  void LineFeed();
  void ClearRows();
  void ClampCursor();
  // The cells of a row as the text sees it (rows 1..bottom may be turned by scrolled_).
  host::Cell* RowCells(int row);
  // Puts the scrolled rows back in grid order; every write ends with it.
  void Settle();

  WindowUnit& w_;
  AnsiParser parser_;
  uint8_t attr_ = 0x07;
  int bottom_ = host::kScreenRows;
  int savedCol_ = 1, savedRow_ = 1;
  int scrolled_ = 0;  // rows 1..bottom scrolled during the current write, not yet settled
};

}  // namespace qvl
