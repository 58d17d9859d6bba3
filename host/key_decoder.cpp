#include "host/key_decoder.h"

#include <algorithm>
#include <cstring>

#include "host/ascii.h"
#include "host/cp437.h"

namespace host {

namespace {

using ascii::kEsc;

// PC scan codes of the keys a terminal sends as sequences.
constexpr uint8_t kF1 = 59, kF2 = 60, kF3 = 61, kF4 = 62, kF5 = 63, kF6 = 64, kF7 = 65, kF8 = 66,
                  kF9 = 67, kF10 = 68, kF11 = 133, kF12 = 134;
constexpr uint8_t kHome = 71, kUp = 72, kPgUp = 73, kLeft = 75, kRight = 77, kEnd = 79, kDown = 80,
                  kPgDn = 81, kIns = 82, kDel = 83, kShiftTab = 15;
// The PC keyboard reports Ctrl-@ as the extended key 0, 3; a plain 0 byte from the terminal
// would otherwise be read as the lead of an extended key and swallow the next key as its
// scan code (Ctrl-Space then '#' would be Alt-H).
constexpr uint8_t kCtrlAtScan = 3;

struct KeySequence {
  std::string_view bytes;
  uint8_t scan;
};

// The key sequences terminals send, as listed in xterm's "Control Sequences" document
// (ctlseqs, section "PC-Style Function Keys": the cursor keys in normal and application
// mode, the editing keypad as ESC [ n ~, F1..F4 as SS3 P..S, F5..F12 as ESC [ n ~) and in
// the Linux console's terminfo entry "linux" (F1..F5 as ESC [ [ A..E; Home and End as
// ESC [ 1 ~ and ESC [ 4 ~, rxvt's as ESC [ 7 ~ and ESC [ 8 ~). A sequence is looked up with
// the parameters that only say which modifier was held taken away: ESC [ 1 ; 5 A is
// ESC [ A, ESC [ 15 ; 2 ~ is ESC [ 15 ~, ESC [ 1 ; 2 P is ESC [ P.
constexpr KeySequence kSequences[] = {
    {"\x1b[A", kUp},       {"\x1b[B", kDown},  {"\x1b[C", kRight}, {"\x1b[D", kLeft},
    {"\x1b[H", kHome},     {"\x1b[F", kEnd},   {"\x1bOA", kUp},    {"\x1bOB", kDown},
    {"\x1bOC", kRight},    {"\x1bOD", kLeft},  {"\x1bOH", kHome},  {"\x1bOF", kEnd},
    {"\x1bOP", kF1},       {"\x1bOQ", kF2},    {"\x1bOR", kF3},    {"\x1bOS", kF4},
    {"\x1b[P", kF1},       {"\x1b[Q", kF2},    {"\x1b[R", kF3},    {"\x1b[S", kF4},
    {"\x1b[1~", kHome},    {"\x1b[2~", kIns},  {"\x1b[3~", kDel},  {"\x1b[4~", kEnd},
    {"\x1b[5~", kPgUp},    {"\x1b[6~", kPgDn}, {"\x1b[7~", kHome}, {"\x1b[8~", kEnd},
    {"\x1b[11~", kF1},     {"\x1b[12~", kF2},  {"\x1b[13~", kF3},  {"\x1b[14~", kF4},
    {"\x1b[15~", kF5},     {"\x1b[17~", kF6},  {"\x1b[18~", kF7},  {"\x1b[19~", kF8},
    {"\x1b[20~", kF9},     {"\x1b[21~", kF10}, {"\x1b[23~", kF11}, {"\x1b[24~", kF12},
    {"\x1b[Z", kShiftTab}, {"\x1b[[A", kF1},   {"\x1b[[B", kF2},   {"\x1b[[C", kF3},
    {"\x1b[[D", kF4},      {"\x1b[[E", kF5},
};

// The scan code of a sequence in its looked-up form, or 0.
uint8_t ScanOf(std::string_view sequence) {
  for (const KeySequence& k : kSequences)
    if (k.bytes == sequence) return k.scan;
  return 0;
}

// The looked-up form of ESC [ params final: ESC [ n ~ keeps its first parameter only, a
// letter form none.
std::string CsiForm(const CsiParams& params, uint8_t final) {
  std::string form = "\x1b[";
  if (final == '~') form += std::to_string(params.Param(0, 0));
  form += static_cast<char>(final);
  return form;
}

// The bytes a second byte of a UTF-8 character may have after `lead` (RFC 3629, section 4):
// narrower than 80..BF after E0, ED, F0 and F4, which keeps out the overlong forms, the
// surrogates and the code points past U+10FFFF.
struct ByteRange {
  uint8_t low, high;
};
ByteRange SecondByteRange(uint8_t lead) {
  switch (lead) {
    case 0xE0: return {0xA0, 0xBF};
    case 0xED: return {0x80, 0x9F};
    case 0xF0: return {0x90, 0xBF};
    case 0xF4: return {0x80, 0x8F};
    default: return {0x80, 0xBF};
  }
}

// The length of the character `lead` starts, 0 when it starts none (C0, C1 and F5..FF
// would only begin overlong forms or code points past U+10FFFF).
size_t Utf8Length(uint8_t lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

}  // namespace

uint8_t AltScanCode(uint8_t ch) {
  static const char* const kRows[] = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};
  static const uint8_t kFirst[] = {16, 30, 44};
  if (ch >= 'A' && ch <= 'Z') ch = static_cast<uint8_t>(ch - 'A' + 'a');
  for (int r = 0; r < 3; ++r) {
    if (const char* p = std::strchr(kRows[r], ch); p && ch != 0)
      return static_cast<uint8_t>(kFirst[r] + (p - kRows[r]));
  }
  if (ch >= '1' && ch <= '9') return static_cast<uint8_t>(120 + ch - '1');
  if (ch == '0') return 129;
  return 0;
}

void KeyDecoder::Feed(uint8_t byte) {
  pending_ += static_cast<char>(byte);
  Decode(false);
}

void KeyDecoder::Timeout() {
  dropping_ = false;
  while (!pending_.empty()) Decode(true);
}

void KeyDecoder::Consume(size_t n) {
  pending_.erase(0, n);
  csi_ = CsiParams{};
  csiRead_ = 0;
}

void KeyDecoder::Drop(size_t n) {
  if (onDrop) onDrop(std::string_view(pending_).substr(0, n));
  Consume(n);
}

void KeyDecoder::DropTooLong() {
  if (onDrop) onDrop(pending_);
  Consume(pending_.size());
  dropping_ = true;
}

void KeyDecoder::Extended(uint8_t scan) {
  keys.push_back(0);
  keys.push_back(scan);
}

void KeyDecoder::AltKey(uint8_t ch) {
  if (ch == 0) {
    Extended(kCtrlAtScan);  // a 0 byte must never stand alone: it announces a scan code
    return;
  }
  if (uint8_t scan = AltScanCode(ch)) {
    Extended(scan);
    return;
  }
  keys.push_back(kEsc);
  keys.push_back(ch == 0x7F ? 8 : ch);
}

void KeyDecoder::EscapeThen() {
  if (caller_) {
    keys.push_back(kEsc);
    Consume(1);
    return;
  }
  AltKey(static_cast<uint8_t>(pending_[1]));
  Consume(2);
}

void KeyDecoder::Decode(bool timedOut) {
  while (!pending_.empty()) {
    if (dropping_ && DropRest()) continue;
    auto b = static_cast<uint8_t>(pending_[0]);
    if (b == kEsc) {
      if (!DecodeEscape(timedOut)) return;
    } else if (b >= 0x80) {
      if (!DecodeHigh(timedOut)) return;
    } else if (b == 0) {
      if (!DecodeZero(timedOut)) return;
    } else {
      keys.push_back(b == 0x7F && !caller_ ? 8 : b);
      Consume(1);
    }
  }
}

bool KeyDecoder::DropRest() {
  const auto b = static_cast<uint8_t>(pending_[0]);
  if (CsiParams::Final(b)) {
    dropping_ = false;
  } else if (!CsiParams::Inside(b)) {
    dropping_ = false;  // not part of a sequence: the byte is decoded on its own
    return false;
  }
  Consume(1);
  return true;
}

bool KeyDecoder::DecodeHigh(bool timedOut) {
  if (utf8_) return DecodeUtf8(timedOut);
  const auto b = static_cast<uint8_t>(pending_[0]);
  if (caller_) {
    keys.push_back(b);  // a code page 437 character
  } else {
    AltKey(b & 0x7F);  // the meta bit
  }
  Consume(1);
  return true;
}

bool KeyDecoder::DecodeZero(bool timedOut) {
  if (caller_) {
    // A PC terminal program sends an extended key as 0 and its scan code.
    if (pending_.size() < 2) {
      if (!timedOut) return false;
    } else {
      keys.push_back(0);
      keys.push_back(static_cast<uint8_t>(pending_[1]));
      Consume(2);
      return true;
    }
  }
  Extended(kCtrlAtScan);  // Ctrl-@ / Ctrl-Space, as the PC keyboard gives it
  Consume(1);
  return true;
}

// X10 mouse: ESC [ M b x y.
bool KeyDecoder::DecodeMouseX10(bool timedOut) {
  if (pending_.size() < 6) {
    if (!timedOut) return false;
    Drop(pending_.size());
    return true;
  }
  int code = static_cast<uint8_t>(pending_[3]) - 32;
  int x = static_cast<uint8_t>(pending_[4]) - 32, y = static_cast<uint8_t>(pending_[5]) - 32;
  Consume(6);
  // The same report as the SGR form; a button code of 3 (not a wheel) is the release.
  DecodeSgrMouse(code, x, y, (code & 3) == 3 && !(code & 64));
  return true;
}

// SGR mouse: ESC [ < code ; x ; y M (press) or m (release).
void KeyDecoder::DecodeSgrMouse(int code, int x, int y, bool release) {
  if (release) return;
  MouseEvent ev;
  if (code & 64) {
    ev.row = (code & 1) ? 25 : 1;
  } else if (code & 32) {
    return;  // motion
  } else {
    ev.left = (code & 3) == 0;
    ev.right = (code & 3) == 2;
    if (!ev.left && !ev.right) return;
    ev.col = x;
    ev.row = y;
  }
  mice.push_back(ev);
}

bool KeyDecoder::EscapeByHand() {
  keys.push_back(kEsc);
  Consume(1);
  return true;
}

bool KeyDecoder::DecodeEscape(bool timedOut) {
  if (pending_.size() < 2) return timedOut && EscapeByHand();
  const auto second = static_cast<uint8_t>(pending_[1]);
  if (second == '[') return DecodeCsi(timedOut);
  if (second == 'O') return DecodeSs3(timedOut);
  if (second == kEsc || second >= 0x80) return EscapeByHand();
  EscapeThen();
  return true;
}

// ESC [ ...: its bytes are taken as they arrive, each once.
bool KeyDecoder::DecodeCsi(bool timedOut) {
  if (pending_.size() >= 3 && pending_[2] == '[') return DecodeLinuxKey(timedOut);
  if (!caller_ && pending_.size() >= 3 && pending_[2] == 'M') return DecodeMouseX10(timedOut);
  csiRead_ = std::max<size_t>(csiRead_, 2);
  for (; csiRead_ < pending_.size(); ++csiRead_) {
    const auto b = static_cast<uint8_t>(pending_[csiRead_]);
    if (CsiParams::Final(b)) return DecodeCsiFinal(csiRead_ + 1);
    if (!CsiParams::Inside(b)) {
      Drop(csiRead_);  // not a byte of a sequence: it ends here, unusable
      return true;
    }
    csi_.Take(b);
  }
  if (pending_.size() >= kMostSequenceBytes) {
    DropTooLong();
    return true;
  }
  return timedOut && EscapeByHand();  // ESC then '[' typed by hand
}

bool KeyDecoder::DecodeCsiFinal(size_t length) {
  const auto final = static_cast<uint8_t>(pending_[length - 1]);
  if (csi_.unusable || (csi_.mark != 0 && csi_.mark != '<')) {
    Drop(length);
    return true;
  }
  if (csi_.mark == '<') {
    if (final != 'M' && final != 'm') {
      Drop(length);
    } else {
      const CsiParams p = csi_;
      if (!caller_) DecodeSgrMouse(p.Param(0, 0), p.Param(1, 1), p.Param(2, 1), final == 'm');
      Consume(length);
    }
    return true;
  }
  if (const uint8_t scan = ScanOf(CsiForm(csi_, final))) {
    Extended(scan);
    Consume(length);
  } else {
    Drop(length);
  }
  return true;
}

// SS3: ESC O and one byte.
bool KeyDecoder::DecodeSs3(bool timedOut) {
  if (pending_.size() < 3) {
    if (!timedOut) return false;
    EscapeThen();
    return true;
  }
  if (pending_[2] != 'M') return FixedKey(3);
  keys.push_back(13);  // keypad Enter
  Consume(3);
  return true;
}

// The Linux console's F1..F5: ESC [ [ A..E.
bool KeyDecoder::DecodeLinuxKey(bool timedOut) {
  if (pending_.size() < 4) return timedOut && EscapeByHand();
  return FixedKey(4);
}

bool KeyDecoder::FixedKey(size_t length) {
  if (const uint8_t scan = ScanOf(std::string_view(pending_).substr(0, length))) {
    Extended(scan);
    Consume(length);
  } else {
    Drop(length);
  }
  return true;
}

bool KeyDecoder::DecodeUtf8(bool timedOut) {
  const auto lead = static_cast<uint8_t>(pending_[0]);
  const size_t need = Utf8Length(lead);
  auto invalid = [&] {
    if (caller_) {
      Drop(1);  // a caller's stray byte is nothing
    } else {
      AltKey(lead & 0x7F);
      Consume(1);
    }
    return true;
  };
  if (need == 0) return invalid();
  const ByteRange second = SecondByteRange(lead);
  for (size_t i = 1; i < need && i < pending_.size(); ++i) {
    const auto b = static_cast<uint8_t>(pending_[i]);
    const bool fits = i == 1 ? b >= second.low && b <= second.high : (b & 0xC0) == 0x80;
    if (!fits) return invalid();
  }
  if (pending_.size() < need) return timedOut ? invalid() : false;
  char32_t cp = lead & (0x7F >> need);
  for (size_t i = 1; i < need; ++i) cp = (cp << 6) | (static_cast<uint8_t>(pending_[i]) & 0x3F);
  // Only printable bytes: the glyphs of the control codes are no typed text (a typed
  // musical note would otherwise be Enter, a house sign a backspace).
  const int ch = UnicodeToCp437(cp);
  if (ch >= 0x20 && ch != 0x7F) {
    keys.push_back(static_cast<uint8_t>(ch));
    Consume(need);
  } else {
    Drop(need);
  }
  return true;
}

}  // namespace host
