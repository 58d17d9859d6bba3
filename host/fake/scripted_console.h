// A console for tests: replays queued key bytes and mouse events and records what was
// presented and the final lines.
#pragma once

#include <cstdint>
#include <deque>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "host/headless_console.h"

namespace host {

// Thrown by ScriptedConsole::ReadKey when the script has run out (a test that would
// otherwise block forever).
struct ScriptExhausted : std::runtime_error {
  ScriptExhausted() : std::runtime_error("scripted console: no more keys") {}
};

class ScriptedConsole final : public HeadlessConsole {
 public:
  explicit ScriptedConsole(bool mouse = false) : mouse_(mouse) {}

  void QueueKeys(std::string_view bytes);  // plain key bytes
  void QueueKey(uint8_t byte);
  void QueueExtended(uint8_t scan);  // 0 then the scan code
  void QueueMouse(const MouseEvent& ev);

  bool Ready() override { return !keys_.empty() || !mice_.empty(); }
  bool KeyReady() override { return !keys_.empty(); }
  uint8_t ReadKey() override;
  std::optional<MouseEvent> ReadMouse() override;
  bool MouseAvailable() const override { return mouse_; }
  void FinalLine(std::string_view text) override { finalLines.emplace_back(text); }
  bool Headless() const override { return false; }

  std::vector<std::string> finalLines;  // FinalLine texts, in order
  size_t KeysLeft() const { return keys_.size(); }

 private:
  bool mouse_;
  std::deque<uint8_t> keys_;
  std::deque<MouseEvent> mice_;
};

}  // namespace host
