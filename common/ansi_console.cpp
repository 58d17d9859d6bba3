#include "common/ansi_console.h"

namespace qvl {

void AnsiConsole::Write(std::string_view bytes) {
  for (char c : bytes) Put(static_cast<uint8_t>(c));
}
void AnsiConsole::Put(uint8_t byte) { Apply(parser_.Feed(byte)); }
void AnsiConsole::SetBottomRow(int bottom) {
  bottom_ = bottom < 1 ? 1 : (bottom > host::kScreenRows ? host::kScreenRows : bottom);
}
void AnsiConsole::Apply(const AnsiAction&) {}
void AnsiConsole::Control(uint8_t) {}
void AnsiConsole::Csi(const AnsiAction&) {}
void AnsiConsole::Sgr(const AnsiAction&) {}
void AnsiConsole::PrintChar(uint8_t) {}
void AnsiConsole::LineFeed() {}
void AnsiConsole::ClearRows() {}
void AnsiConsole::ClampCursor() {}

}  // namespace qvl
