// The editor's console output: text written at the cursor in the current colour, running on
// past column 80 into the next row and scrolling at the bottom; CR, LF, BS and BEL act as on
// the PC console, every other byte is shown as its character. Keys are read one byte at a
// time as the keyboard gave them (0 then the scan code for an extended key).
#pragma once

#include <cstdint>
#include <string_view>

#include "editor/editor_state.h"

namespace qvl::editor {

void ClrScr(EditorState& ed);  // blanks in the current colour, cursor to 1, 1
void GotoXY(EditorState& ed, int col, int row);
void TextColor(EditorState& ed, int fg);  // background stays
void Write(EditorState& ed, std::string_view text);
void WriteLn(EditorState& ed, std::string_view text = {});
// Shows the screen, then blocks until a key byte is there.
uint8_t ReadChar(EditorState& ed);

}  // namespace qvl::editor
