// Output for a caller whose terminal speaks UTF-8: a line layer that sends each code page
// 437 byte as its UTF-8 character (the table the local console uses, host/cp437.h; control
// codes and ASCII pass as they are) and makes the board's clear-screen codes clear an ANSI
// terminal too: a form feed becomes ESC [2J ESC [H, and ESC [2J gets ESC [H after it (an
// ANSI terminal does not home the cursor on it). The caller's input is folded back to code
// page 437 by the key layer (host/line_keys.h). The clear alone, the characters kept as they
// are, is a layer of its own, for a caller whose terminal (or a board re-encoding the door's
// output for it) takes code page 437 but ignores a form feed.
#pragma once

#include <memory>

#include "host/line.h"

namespace host {

std::unique_ptr<Line> MakeUtf8Line(std::unique_ptr<Line> inner);
std::unique_ptr<Line> MakeAnsiClearLine(std::unique_ptr<Line> inner);

}  // namespace host
