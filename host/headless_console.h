// A console without a terminal: HeadlessConsole keeps the presented grid in memory, never has
// a key and writes FinalLine texts to standard error (QVL_CONSOLE=none).
#pragma once

#include <cstdint>
#include <string_view>

#include "host/console.h"

namespace host {

class HeadlessConsole : public Console {
 public:
  int WaitFd() const override { return -1; }
  bool Ready() override { return false; }
  bool KeyReady() override { return false; }
  // There is never a key: reading one is a program error (throws std::logic_error).
  uint8_t ReadKey() override;
  void Present(const Grid& grid) override;
  void Bell() override { ++bells_; }
  void FinalLine(std::string_view text) override;  // to standard error, with a newline
  bool Headless() const override { return true; }

  const Grid& Shown() const { return shown_; }
  int Presents() const { return presents_; }
  int Bells() const { return bells_; }

 protected:
  Grid shown_;
  int presents_ = 0;
  int bells_ = 0;
};

}  // namespace host
