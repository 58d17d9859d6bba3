#include "editor/crt.h"

#include <algorithm>
#include <cstddef>

namespace qvl::editor {

namespace {

void LineFeed(EditorState& ed) {
  host::Grid& g = ed.win.grid;
  if (g.cursorRow < ed.win.ScreenRows) {
    ++g.cursorRow;
    return;
  }
  std::copy(g.cells.begin() + host::kScreenCols,
            g.cells.begin() + host::kScreenCols * ptrdiff_t{ed.win.ScreenRows}, g.cells.begin());
  for (int c = 1; c <= host::kScreenCols; ++c) g.at(c, ed.win.ScreenRows) = {' ', ed.TextAttr};
}

void PutByte(EditorState& ed, uint8_t ch) {
  host::Grid& g = ed.win.grid;
  switch (ch) {
    case '\r': g.cursorCol = 1; return;
    case '\n': LineFeed(ed); return;
    case 8:
      if (g.cursorCol > 1) --g.cursorCol;
      return;
    case 7:
      if (ed.console) ed.console->Bell();
      return;
    default: break;
  }
  g.at(g.cursorCol, g.cursorRow) = {ch, ed.TextAttr};
  if (++g.cursorCol > host::kScreenCols) {
    g.cursorCol = 1;
    LineFeed(ed);
  }
}

}  // namespace

void ClrScr(EditorState& ed) {
  for (auto& cell : ed.win.grid.cells) cell = {' ', ed.TextAttr};
  MoveCursor(ed.win, 1, 1);
}

void GotoXY(EditorState& ed, int col, int row) { MoveCursor(ed.win, col, row); }

void TextColor(EditorState& ed, int fg) {
  ed.TextAttr = static_cast<uint8_t>((ed.TextAttr & 0x70) | (fg & 0x0F));
}

void Write(EditorState& ed, std::string_view text) {
  for (char ch : text) PutByte(ed, static_cast<uint8_t>(ch));
}

void WriteLn(EditorState& ed, std::string_view text) {
  Write(ed, text);
  Write(ed, "\r\n");
}

uint8_t ReadChar(EditorState& ed) {
  Present(ed.win);
  return ed.console->ReadKey();
}

}  // namespace qvl::editor
