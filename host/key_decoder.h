// Terminal input bytes -> PC key bytes. A plain character comes out as itself (UTF-8 input
// turned into its code page 437 byte, DEL as backspace 8); an extended key as 0 followed by
// its PC scan code (arrows 72/80/75/77, Home 71, End 79, PgUp 73, PgDn 81, Ins 82, Del 83,
// F1..F10 59..68, F11 133, F12 134, Shift-Tab 15, Ctrl-@ 3, Alt+letter by its scan code,
// Alt+digit 120..129). Alt arrives as an ESC prefix or as the meta bit. xterm, vt100 and
// linux console sequences are known; mouse reports (SGR 1006 and X10) become MouseEvents.
// A lone ESC, or a sequence left open, is settled by Timeout() when nothing follows in time.
// A control sequence longer than kMostSequenceBytes is junk: it is dropped, and so is the
// rest of it up to its final byte. Each byte costs the same, however long the sequence.
// The same grammar reads a caller's keys from the line (KeySource::kCaller), with the
// differences listed there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>

#include "host/console.h"
#include "host/csi_params.h"

namespace host {

// Whose keys are decoded. The sysop's terminal: Alt arrives as an ESC prefix or the meta
// bit, mouse reports are read. A caller's line knows no Alt and no mouse: ESC followed by
// anything but a key sequence is ESC and then that byte on its own; a byte >= 0x80 is a
// code page 437 character (with utf8, a UTF-8 character or else nothing); a 0 byte and the
// byte after it are an extended key as a PC terminal program sends them; DEL stays DEL.
enum class KeySource { kTerminal, kCaller };

// Bytes of ESC [ ... a control sequence may have at most, its final byte included; none a
// terminal sends comes near.
constexpr size_t kMostSequenceBytes = 256;

class KeyDecoder {
 public:
  // utf8: the other side sends UTF-8 (a byte >= 0x80 starts a character unless no valid
  // continuation follows, then it is a meta key; valid as RFC 3629 says, so an overlong
  // form, a surrogate or a code point past U+10FFFF is none); otherwise a byte >= 0x80 is
  // meta + byte.
  // A character whose code page 437 byte is a control code (the glyphs of 0..31 and 127)
  // is no typed text and gives nothing.
  explicit KeyDecoder(bool utf8 = true, KeySource source = KeySource::kTerminal)
      : utf8_(utf8), caller_(source == KeySource::kCaller) {}

  void Feed(uint8_t byte);
  // Nothing followed in time: a pending ESC is the Escape key (or Alt + what came with it),
  // a pending UTF-8 lead byte is meta + its low seven bits.
  void Timeout();
  // True while bytes wait for a follow-up (the caller waits a short time, then Timeout()).
  bool Pending() const { return !pending_.empty() || dropping_; }
  // Called with the bytes of each sequence or character that gives no key (unknown,
  // malformed, too long: then only its start), for a trace; may be left empty.
  std::function<void(std::string_view)> onDrop;

  std::deque<uint8_t> keys;     // decoded key bytes, oldest first
  std::deque<MouseEvent> mice;  // decoded mouse reports, oldest first

 private:
  void Decode(bool timedOut);
  bool DropRest();  // the rest of an over-long sequence: true when the byte was dropped
  // Each of these is called with pending_ starting as it expects; true when pending_ was
  // consumed (fully or in part), false when it waits for more bytes.
  bool DecodeEscape(bool timedOut);
  bool DecodeCsi(bool timedOut);
  bool DecodeCsiFinal(size_t length);
  bool DecodeSs3(bool timedOut);
  bool DecodeLinuxKey(bool timedOut);
  bool FixedKey(size_t length);  // the first `length` bytes, looked up in the table as they are
  bool EscapeByHand();  // ESC was typed on its own: the bytes after it are keys of their own
  bool DecodeUtf8(bool timedOut);
  bool DecodeHigh(bool timedOut);  // a byte >= 0x80: UTF-8, code page 437 or meta
  bool DecodeMouseX10(bool timedOut);
  void DecodeSgrMouse(int code, int x, int y, bool release);
  bool DecodeZero(bool timedOut);
  void Extended(uint8_t scan);
  void AltKey(uint8_t ch);
  // ESC followed by a byte that starts no sequence: Alt + that byte from the terminal, ESC
  // alone from a caller (the byte is decoded on its own).
  void EscapeThen();
  void Consume(size_t n);  // takes n bytes off pending_
  void Drop(size_t n);     // takes n bytes off pending_ that give no key
  void DropTooLong();

  bool utf8_;
  bool caller_;
  std::string pending_;
  CsiParams csi_;          // the parameters of the sequence pending_ starts with
  size_t csiRead_ = 0;     // how many bytes of pending_ csi_ has taken
  bool dropping_ = false;  // the rest of an over-long sequence is being dropped
};

// The PC scan code of Alt + ch (a letter of either case or a digit), 0 when there is none.
uint8_t AltScanCode(uint8_t ch);

}  // namespace host
