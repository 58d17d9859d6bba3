// Console byte stream parser: bytes in, actions out. It only recognises structure (plain
// characters, control bytes, ESC [ ... final sequences with their numeric parameters); what
// an action means is up to the interpreter. Unknown or malformed sequences are swallowed
// whole and come out as nothing or as a Csi the interpreter ignores, never as text.
#pragma once

#include <array>
#include <cstdint>

namespace qvl {

struct AnsiAction {
  enum Kind : uint8_t { kNone, kPrint, kControl, kCsi };
  Kind kind = kNone;
  uint8_t ch = 0;        // kPrint: the character; kControl: the control byte (BS, LF, BEL...)
  uint8_t final = 0;     // kCsi: final byte ('m', 'H', 'J'...)
  bool privateMark = false;  // kCsi: a '?', '<', '=' or '>' came first
  int paramCount = 0;    // kCsi: parameters given (an empty one counts, value -1)
  std::array<int, 16> params{};  // -1 = omitted; values cap at 9999

  // Parameter i, or def when omitted or absent.
  int Param(int i, int def) const {
    return (i < paramCount && params[i] >= 0) ? params[i] : def;
  }
};

class AnsiParser {
 public:
  // Feeds one byte; returns the action it completes (kind kNone while a sequence is open).
  AnsiAction Feed(uint8_t byte);
  // True while inside an escape sequence.
  bool InSequence() const { return state_ != State::kGround; }

 private:
  enum class State : uint8_t { kGround, kEscape, kCsi, kIgnoreCsi, kEscIntermediate };
  State state_ = State::kGround;
  AnsiAction csi_;
};

}  // namespace qvl
