// A scripted console for the editor's tests that keeps every presented screen as text, so
// a test can see messages that are gone again by the time the script ends.
#pragma once

#include <algorithm>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "host/fake/scripted_console.h"
#include "host/headless_console.h"

namespace qvltest {

class RecordingConsole final : public host::HeadlessConsole {
 public:
  void Keys(std::string_view bytes) {
    for (char c : bytes) keys_.push_back(static_cast<uint8_t>(c));
  }
  void Key(uint8_t byte) { keys_.push_back(byte); }
  void Extended(uint8_t scan) {
    keys_.push_back(0);
    keys_.push_back(scan);
  }

  bool Ready() override { return !keys_.empty(); }
  bool KeyReady() override { return !keys_.empty(); }
  uint8_t ReadKey() override {
    if (keys_.empty()) throw host::ScriptExhausted();
    uint8_t k = keys_.front();
    keys_.pop_front();
    return k;
  }
  void Present(const host::Grid& grid) override {
    HeadlessConsole::Present(grid);
    screens.push_back(ScreenText(grid));
  }
  void FinalLine(std::string_view text) override { finalLines.emplace_back(text); }
  bool Headless() const override { return false; }

  size_t KeysLeft() const { return keys_.size(); }
  // True when some presented screen contains the text.
  bool EverShown(std::string_view text) const {
    return std::any_of(screens.begin(), screens.end(),
                       [&](const std::string& s) { return s.find(text) != std::string::npos; });
  }

  // 25 lines of 80 characters joined with '\n'.
  static std::string ScreenText(const host::Grid& g) {
    std::string s;
    for (int r = 1; r <= host::kScreenRows; ++r) {
      for (int c = 1; c <= host::kScreenCols; ++c) s.push_back(static_cast<char>(g.at(c, r).ch));
      s.push_back('\n');
    }
    return s;
  }
  static std::string Row(const host::Grid& g, int row, int col = 1, int len = host::kScreenCols) {
    std::string s;
    for (int c = col; c < col + len && c <= host::kScreenCols; ++c) {
      s.push_back(static_cast<char>(g.at(c, row).ch));
    }
    return s;
  }

  std::vector<std::string> screens;
  std::vector<std::string> finalLines;

 private:
  std::deque<uint8_t> keys_;
};

}  // namespace qvltest
