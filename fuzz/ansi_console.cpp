// The console stream: any bytes a program writes to its console. Written whole, in pieces,
// or up to a row at a time as the door does under its status bar, the bytes leave the grid,
// cursor, colour and bell count that putting them one at a time leaves.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/ansi_console.h"
#include "host/headless_console.h"
#include "host/system_clock.h"

namespace {

struct Screen {
  host::HeadlessConsole console;
  host::SystemClock clock;
  qvl::WindowUnit w;
  qvl::AnsiConsole ansi{w};
  explicit Screen(int bottom) {
    qvl::InitScreen(w, console, clock);
    ansi.SetBottomRow(bottom);
  }
};

void ExpectSame(const Screen& want, const Screen& got) {
  for (int row = 1; row <= host::kScreenRows; ++row) {
    for (int col = 1; col <= host::kScreenCols; ++col) {
      if (!(want.w.grid.at(col, row) == got.w.grid.at(col, row))) __builtin_trap();
    }
  }
  if (want.w.grid.cursorCol != got.w.grid.cursorCol ||
      want.w.grid.cursorRow != got.w.grid.cursorRow || want.ansi.Attr() != got.ansi.Attr() ||
      want.console.Bells() != got.console.Bells())
    __builtin_trap();
  if (got.w.grid.cursorCol < 1 || got.w.grid.cursorCol > host::kScreenCols ||
      got.w.grid.cursorRow < 1 || got.w.grid.cursorRow > host::kScreenRows)
    __builtin_trap();
}

// The door's status bar: a cursor below lastRow scrolls rows 1..lastRow and comes back up.
void KeepAbove(Screen& s, int lastRow) {
  qvl::ScrollRect(s.w, 0, 1, 1, host::kScreenCols, lastRow);
  s.w.grid.cursorRow = lastRow;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Three bytes of settings: the bottom scrolling row, the status bar's last text row, the
  // length of the pieces.
  if (size < 3) return 0;
  const int bottom = 1 + data[0] % host::kScreenRows;
  const int lastRow = 1 + data[1] % host::kScreenRows;
  const size_t cut = data[2];
  const std::string_view bytes(reinterpret_cast<const char*>(data + 3), size - 3);

  Screen one(bottom);
  for (char b : bytes) one.ansi.Put(static_cast<uint8_t>(b));

  Screen whole(bottom);
  whole.ansi.Write(bytes);
  ExpectSame(one, whole);

  // Cut every `cut` bytes (a sequence or a run may straddle the writes).
  Screen pieces(bottom);
  const size_t step = cut == 0 ? 1 : cut;
  for (size_t at = 0; at < bytes.size(); at += step) pieces.ansi.Write(bytes.substr(at, step));
  ExpectSame(one, pieces);

  // Under a status bar: the cursor looked at after every byte.
  Screen byByte(bottom);
  for (char b : bytes) {
    byByte.ansi.Put(static_cast<uint8_t>(b));
    if (byByte.w.grid.cursorRow > lastRow) KeepAbove(byByte, lastRow);
  }
  Screen bulk(bottom);
  std::string_view rest = bytes;
  while (!rest.empty()) {
    const size_t n = bulk.ansi.WriteWhileAbove(rest, lastRow);
    if (n == 0 || n > rest.size()) __builtin_trap();
    rest.remove_prefix(n);
    if (bulk.w.grid.cursorRow > lastRow) KeepAbove(bulk, lastRow);
  }
  ExpectSame(byByte, bulk);
  return 0;
}
