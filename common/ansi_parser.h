// Console byte stream parser: bytes in, actions out. It only recognises structure (plain
// characters, control bytes, ESC [ ... final sequences with their numeric parameters); what
// an action means is up to the interpreter. Unknown or malformed sequences are swallowed
// whole and come out as nothing or as a Csi the interpreter ignores, never as text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "host/csi_params.h"

namespace qvl {

struct AnsiAction {
  enum Kind : uint8_t { kNone, kPrint, kControl, kCsi };
  Kind kind = kNone;
  uint8_t ch = 0;          // kPrint: the character; kControl: the control byte (BS, LF, BEL...)
  uint8_t final = 0;       // kCsi: final byte ('m', 'H', 'J'...)
  host::CsiParams params;  // kCsi: the parameters, and the private mark that came first

  // Parameter i, or def when omitted or absent.
  int Param(int i, int def) const { return params.Param(i, def); }
  bool PrivateMark() const { return params.mark != 0; }
};

// The position of the first byte below 32 in p[from, size), or size when there is none.
// Text has few of them, so the bytes are looked at many at a time.
size_t NextControlByte(const char* p, size_t from, size_t size);

class AnsiParser {
 public:
  // Feeds one byte; returns the action it completes (kind kNone while a sequence is open).
  AnsiAction Feed(uint8_t byte);
  // Feeds one byte and returns only the kind of action it completes: for kPrint and
  // kControl the character is the byte itself, for kCsi the sequence is Sequence(). Nothing
  // is copied, so an interpreter of long texts uses this one.
  AnsiAction::Kind Step(uint8_t byte);
  // Steps through text up to and including the first byte that completes an action; returns
  // how many bytes it took (all of them when none completes one, kind then kNone). The
  // action's byte is the last one taken.
  size_t Scan(std::string_view text, AnsiAction::Kind& kind);
  // The sequence the last Step or Scan that gave kCsi completed.
  const AnsiAction& Sequence() const { return csi_; }
  // How many leading bytes of text are plain characters that come out as kPrint one by one
  // (0 unless between sequences); an interpreter may take them as one run instead of
  // stepping through them.
  size_t PlainRun(std::string_view text) const;
  // True while inside an escape sequence.
  bool InSequence() const { return state_ != State::kGround; }

 private:
  enum class State : uint8_t { kGround, kEscape, kCsi, kEscIntermediate };
  AnsiAction::Kind Next(uint8_t byte);
  AnsiAction::Kind Ground(uint8_t byte);
  AnsiAction::Kind Escape(uint8_t byte);
  AnsiAction::Kind EscIntermediate(uint8_t byte);
  AnsiAction::Kind InCsi(uint8_t byte);
  State state_ = State::kGround;
  AnsiAction csi_;
};

}  // namespace qvl
