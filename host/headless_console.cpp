#include "host/headless_console.h"

#include "host/cp437.h"

#include <cstdio>

namespace host {

uint8_t HeadlessConsole::ReadKey() { throw std::logic_error("headless console has no keyboard"); }

void HeadlessConsole::Present(const Grid& grid) {
  shown_ = grid;
  ++presents_;
}

void HeadlessConsole::FinalLine(std::string_view text) {
  // The texts are code page 437 (the FOSSIL lines begin with a small square): written as
  // UTF-8, as the terminal console shows them.
  const std::string utf8 = Cp437ToUtf8(text) + "\n";
  std::fwrite(utf8.data(), 1, utf8.size(), stderr);
  std::fflush(stderr);
}

void ScriptedConsole::QueueKeys(std::string_view bytes) {
  for (char c : bytes) keys_.push_back(static_cast<uint8_t>(c));
}

void ScriptedConsole::QueueKey(uint8_t byte) { keys_.push_back(byte); }

void ScriptedConsole::QueueExtended(uint8_t scan) {
  keys_.push_back(0);
  keys_.push_back(scan);
}

void ScriptedConsole::QueueMouse(const MouseEvent& ev) { mice_.push_back(ev); }

uint8_t ScriptedConsole::ReadKey() {
  if (keys_.empty()) throw ScriptExhausted();
  uint8_t k = keys_.front();
  keys_.pop_front();
  return k;
}

std::optional<MouseEvent> ScriptedConsole::ReadMouse() {
  if (mice_.empty()) return std::nullopt;
  MouseEvent ev = mice_.front();
  mice_.pop_front();
  return ev;
}

}  // namespace host
