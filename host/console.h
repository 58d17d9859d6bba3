// The local console: the sysop's screen and keyboard. The screen is a host::Grid that the
// programs write; Present() shows it (a terminal through ncursesw, or nothing when headless).
// Keys arrive as the PC keyboard gave them: a character, or 0 followed by the scan code.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string_view>

#include "host/clock.h"
#include "host/env.h"
#include "host/grid.h"

namespace host {

// A mouse report from the terminal: button state and the cell it happened on (1-based).
struct MouseEvent {
  bool left = false;
  bool right = false;
  int col = 40;
  int row = 13;
};

// The console's terminal has gone away (hung up or closed): no key will come any more.
// ReadKey throws it; each program decides how it ends then.
class ConsoleGone : public std::runtime_error {
 public:
  ConsoleGone() : std::runtime_error("the terminal went away") {}
};

class Console : public Waitable {
 public:
  // Keyboard: KeyReady() never blocks; ReadKey() blocks until a key byte is there. Once the
  // terminal has gone away and its last keys are read, KeyReady() and Ready() stay true and
  // ReadKey() throws ConsoleGone (unless GoOnWhenGone was called).
  virtual bool KeyReady() = 0;
  virtual uint8_t ReadKey() = 0;
  // Mouse: the latest report since the last call, where the terminal sends them.
  virtual std::optional<MouseEvent> ReadMouse() { return std::nullopt; }
  // True when this console reports the mouse (the key reader's mouse detection).
  virtual bool MouseAvailable() const { return false; }
  // Screen: show the grid's changed cells and the cursor; one call per burst of output.
  virtual void Present(const Grid& grid) = 0;
  virtual void Bell() = 0;
  // Hand the terminal to a child program (the sysop's shell) and take it back.
  virtual void Suspend() {}
  virtual void Resume() {}
  // A line the program writes as it ends (termination line, fault report, not-found line):
  // it must stay readable on the terminal after the program ends, or go to standard error
  // when headless.
  virtual void FinalLine(std::string_view text) = 0;
  virtual bool Headless() const = 0;
  // For a program that goes on when its terminal goes away (the door in a remote call: the
  // caller is not at this terminal). Once the terminal has gone and its last keys are read,
  // the console is headless from then on: Headless() is true, KeyReady() and Ready() stay
  // false, nothing is drawn and FinalLine writes to standard error. The terminal's hang-up
  // signal (SIGHUP when it is the controlling terminal) then ends nothing (host/signals.h).
  virtual void GoOnWhenGone() {}
  // True while the screen is a terminal a sysop attached to the running program (the node
  // watch, host/watched_console.h); the sysop's shell is not run on it.
  virtual bool Watched() const { return false; }
};

}  // namespace host
