// Terminal input bytes -> PC key bytes. A plain character comes out as itself (UTF-8 input
// turned into its code page 437 byte, DEL as backspace 8); an extended key as 0 followed by
// its PC scan code (arrows 72/80/75/77, Home 71, End 79, PgUp 73, PgDn 81, Ins 82, Del 83,
// F1..F10 59..68, F11 133, F12 134, Shift-Tab 15, Ctrl-@ 3, Alt+letter by its scan code,
// Alt+digit 120..129). Alt arrives as an ESC prefix or as the meta bit. xterm, vt100 and
// linux console sequences are known; mouse reports (SGR 1006 and X10) become MouseEvents.
// A lone ESC, or a sequence left open, is settled by Timeout() when nothing follows in time.
#pragma once

#include <cstdint>
#include <deque>
#include <string>

#include "host/console.h"

namespace host {

class KeyDecoder {
 public:
  // utf8: the terminal sends UTF-8 (a byte >= 0x80 starts a character unless no valid
  // continuation follows, then it is a meta key); otherwise a byte >= 0x80 is meta + byte.
  explicit KeyDecoder(bool utf8 = true) : utf8_(utf8) {}

  void Feed(uint8_t byte);
  // Nothing followed in time: a pending ESC is the Escape key (or Alt + what came with it),
  // a pending UTF-8 lead byte is meta + its low seven bits.
  void Timeout();
  // True while bytes wait for a follow-up (the caller waits a short time, then Timeout()).
  bool Pending() const { return !pending_.empty(); }

  std::deque<uint8_t> keys;     // decoded key bytes, oldest first
  std::deque<MouseEvent> mice;  // decoded mouse reports, oldest first

 private:
  void Decode(bool timedOut);
  bool DecodeEscape(bool timedOut);  // true when pending_ was consumed (fully or in part)
  bool DecodeUtf8(bool timedOut);
  void Extended(uint8_t scan);
  void AltKey(uint8_t ch);

  bool utf8_;
  std::string pending_;
};

// The PC scan code of Alt + ch (a letter of either case or a digit), 0 when there is none.
uint8_t AltScanCode(uint8_t ch);

}  // namespace host
