#include "host/fake/scripted_console.h"

namespace host {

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
