#include "host/headless_console.h"

#include "host/cp437.h"
#include "host/error_stream.h"

#include <stdexcept>

namespace host {

uint8_t HeadlessConsole::ReadKey() { throw std::logic_error("headless console has no keyboard"); }

void HeadlessConsole::Present(const Grid& grid) {
  shown_ = grid;
  ++presents_;
}

void HeadlessConsole::FinalLine(std::string_view text) {
  // The texts are code page 437 (the FOSSIL lines begin with a small square): written as
  // UTF-8, as the terminal console shows them.
  WriteStandardError(Cp437ToUtf8(text) + "\n");
}

}  // namespace host
