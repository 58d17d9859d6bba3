// The door's local console stream: everything the program writes to its console (the
// mirrored caller output, its own lines), interpreted as an ANSI console driver did, on the
// local screen's grid.
//
// With a console that shows the grid the bytes are applied as they come. A headless console
// shows nothing, so there the bytes are held back (up to kHeldMax) and applied only when
// the grid is next used: a window-unit operation on rows they may have changed, the cursor
// or a present (WindowUnit::SettleHook), a change of colour or of the scrolling rows, or
// Settle(). Bytes that only write the scrolling rows (text, CR, LF, BS, TAB, FF, BEL and the
// sequences ESC [ ... m, J and K) are "contained": the status bar may be painted below them
// without applying them, and ClearRows drops them instead, since it overwrites everything
// they change. Either way the grid ends up as if every byte had been applied at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/ansi_console.h"
#include "common/window_unit.h"

namespace kit {

class ConsoleMirror {
 public:
  // Bytes held back at most. A write that would pass this applies what is held, and it and
  // what follows go in at once until the grid is next used. Most text screens fit; the buffer
  // stays small enough to come from the heap, not mapped and unmapped for each large one.
  static constexpr size_t kHeldMax = size_t{64} * 1024;

  // holdBack: nobody sees the grid (a headless console).
  ConsoleMirror(qvl::WindowUnit& screen, bool holdBack);
  ~ConsoleMirror();
  ConsoleMirror(const ConsoleMirror&) = delete;
  ConsoleMirror& operator=(const ConsoleMirror&) = delete;

  // Writes bytes, at once or held back. Given lastRow, a cursor that lands below it is
  // brought back (KeepAbove) as if each byte were written and the cursor looked at after it.
  void Write(std::string_view bytes, int lastRow = 0);
  // Writes bytes held back on any console: a long screen's lines, which the console shows
  // at its next present (or any other use of the grid) as if each had been applied.
  void WriteHeld(std::string_view bytes, int lastRow = 0);
  // When the cursor is below lastRow: rows 1..lastRow move up one line and the cursor goes
  // to lastRow in its column (the rule that keeps text above the status bar).
  void KeepAbove(int lastRow);
  // Rows 1..lastRow blank in attr, the cursor at column 1 of row 1 and attr the stream's
  // colour (a clear of the text rows above the status bar).
  void ClearRows(int lastRow, uint8_t attr);

  // Rows 1..bottom scroll and are cleared (AnsiConsole::SetBottomRow).
  void SetBottomRow(int bottom);
  // The stream's current text attribute.
  uint8_t Attr();
  void SetAttr(uint8_t attr);

  // Applies every byte held back.
  void Settle();
  size_t Held() const { return held_.size(); }

 private:
  // held_[end of the previous span, end) was written with this lastRow (0: none).
  struct Span {
    size_t end;
    int lastRow;
  };
  void Hold(std::string_view bytes, int lastRow);
  // Drops held bytes whose every mark on the grid scrolls off the text rows under the held
  // ones after them (a screen's lines going past), applying only what they leave behind:
  // their colour, their bells and the cursor on the bottom row.
  void DropScrolledOff();
  void ApplyWhatIsLeft(std::string_view dropped, int bottom);
  static size_t FindClear(std::string_view text);
  void Apply(std::string_view bytes, int lastRow);
  // Follows the held bytes from scanned_ on: clears contained_ at the first byte that is
  // not contained.
  void ScanHeld();
  // Every held byte is contained, the last sequence complete.
  bool Contained() const;
  void GridUse(int firstRow, int lastRow);

  qvl::WindowUnit& w_;
  qvl::AnsiConsole ansi_;
  bool holdBack_;
  bool settling_ = false;
  bool overflowed_ = false;  // more than kHeldMax came: bytes go in at once till the grid is used
  std::string held_;
  std::vector<Span> spans_;
  bool contained_ = true;  // no held byte seen so far is outside the contained ones
  size_t scanned_ = 0;     // held_ is followed up to here (where a sequence not yet whole starts)
  int heldBells_ = 0;      // BEL bytes among the held ones (counted while they are contained)
};

}  // namespace kit
