#include "host/key_decoder.h"

#include <cstring>
#include <vector>

#include "host/ascii.h"
#include "host/cp437.h"

namespace host {

namespace {

using ascii::kEsc;
// The PC keyboard reports Ctrl-@ as the extended key 0, 3; a plain 0 byte from the terminal
// would otherwise be read as the lead of an extended key and swallow the next key as its
// scan code (Ctrl-Space then '#' would be Alt-H).
constexpr uint8_t kCtrlAtScan = 3;

// A CSI sequence split into its parts; complete == false while bytes are missing.
struct Csi {
  bool complete = false;
  size_t length = 0;  // bytes of the whole sequence, ESC included
  char privateMark = 0;
  std::vector<int> params;
  uint8_t final = 0;
};

Csi ParseCsi(const std::string& s) {
  Csi c;
  size_t i = 2;
  if (i < s.size() && (s[i] == '<' || s[i] == '?' || s[i] == '>' || s[i] == '='))
    c.privateMark = s[i++];
  int value = -1;
  for (; i < s.size(); ++i) {
    auto b = static_cast<uint8_t>(s[i]);
    if (b >= '0' && b <= '9') {
      value = (value < 0 ? 0 : value) * 10 + (b - '0');
      if (value > 9999) value = 9999;
    } else if (b == ';' || b == ':') {
      c.params.push_back(value);
      value = -1;
    } else if (b >= 0x20 && b <= 0x2F) {
      // intermediates: kept out of the parameters
    } else if (b >= 0x40 && b <= 0x7E) {
      c.params.push_back(value);
      c.final = b;
      c.length = i + 1;
      c.complete = true;
      return c;
    } else {
      // Not a CSI byte: the sequence ends here, unusable.
      c.final = 0;
      c.length = i;
      c.complete = true;
      return c;
    }
  }
  return c;
}

int Param(const Csi& c, size_t i, int def) {
  return (i < c.params.size() && c.params[i] >= 0) ? c.params[i] : def;
}

// The scan code of ESC [ n ~, or 0.
uint8_t TildeKey(int n) {
  switch (n) {
    case 1:
    case 7: return 71;  // Home
    case 2: return 82;  // Ins
    case 3: return 83;  // Del
    case 4:
    case 8: return 79;  // End
    case 5: return 73;  // PgUp
    case 6: return 81;  // PgDn
    case 11:
    case 12:
    case 13:
    case 14:
    case 15: return static_cast<uint8_t>(59 + n - 11);  // F1..F5
    case 17:
    case 18:
    case 19:
    case 20:
    case 21: return static_cast<uint8_t>(64 + n - 17);  // F6..F10
    case 23: return 133;                                // F11
    case 24: return 134;                                // F12
    default: return 0;
  }
}

// The scan code of a final letter shared by CSI and SS3 forms, or 0.
uint8_t LetterKey(uint8_t final) {
  switch (final) {
    case 'A': return 72;
    case 'B': return 80;
    case 'C': return 77;
    case 'D': return 75;
    case 'H': return 71;
    case 'F': return 79;
    case 'P': return 59;
    case 'Q': return 60;
    case 'R': return 61;
    case 'S': return 62;
    default: return 0;
  }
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
  while (!pending_.empty()) Decode(true);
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
    pending_.erase(0, 1);
    return;
  }
  AltKey(static_cast<uint8_t>(pending_[1]));
  pending_.erase(0, 2);
}

void KeyDecoder::Decode(bool timedOut) {
  while (!pending_.empty()) {
    auto b = static_cast<uint8_t>(pending_[0]);
    if (b == kEsc) {
      if (!DecodeEscape(timedOut)) return;
    } else if (b >= 0x80) {
      if (!DecodeHigh(timedOut)) return;
    } else if (b == 0) {
      if (!DecodeZero(timedOut)) return;
    } else {
      keys.push_back(b == 0x7F && !caller_ ? 8 : b);
      pending_.erase(0, 1);
    }
  }
}

bool KeyDecoder::DecodeHigh(bool timedOut) {
  if (utf8_) return DecodeUtf8(timedOut);
  const auto b = static_cast<uint8_t>(pending_[0]);
  if (caller_) {
    keys.push_back(b);  // a code page 437 character
  } else {
    AltKey(b & 0x7F);  // the meta bit
  }
  pending_.erase(0, 1);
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
      pending_.erase(0, 2);
      return true;
    }
  }
  Extended(kCtrlAtScan);  // Ctrl-@ / Ctrl-Space, as the PC keyboard gives it
  pending_.erase(0, 1);
  return true;
}

// X10 mouse: ESC [ M b x y.
bool KeyDecoder::DecodeMouseX10(bool timedOut) {
  if (pending_.size() < 6) {
    if (!timedOut) return false;
    pending_.erase(0, pending_.size());
    return true;
  }
  int code = static_cast<uint8_t>(pending_[3]) - 32;
  int x = static_cast<uint8_t>(pending_[4]) - 32, y = static_cast<uint8_t>(pending_[5]) - 32;
  pending_.erase(0, 6);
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

bool KeyDecoder::DecodeEscape(bool timedOut) {
  if (pending_.size() < 2) {
    if (!timedOut) return false;
    keys.push_back(kEsc);
    pending_.erase(0, 1);
    return true;
  }
  auto second = static_cast<uint8_t>(pending_[1]);
  if (second == '[') {
    // The linux console's F1..F5: ESC [ [ A..E.
    if (pending_.size() >= 3 && pending_[2] == '[') {
      if (pending_.size() < 4) {
        if (!timedOut) return false;
        keys.push_back(kEsc);
        pending_.erase(0, 1);
        return true;
      }
      auto f = static_cast<uint8_t>(pending_[3]);
      if (f >= 'A' && f <= 'E') Extended(static_cast<uint8_t>(59 + f - 'A'));
      pending_.erase(0, 4);
      return true;
    }
    if (!caller_ && pending_.size() >= 3 && pending_[2] == 'M') return DecodeMouseX10(timedOut);
    Csi c = ParseCsi(pending_);
    if (!c.complete) {
      if (!timedOut) return false;
      keys.push_back(kEsc);  // ESC then '[' typed by hand
      pending_.erase(0, 1);
      return true;
    }
    pending_.erase(0, c.length);
    if (c.privateMark == '<' && (c.final == 'M' || c.final == 'm')) {
      if (!caller_) DecodeSgrMouse(Param(c, 0, 0), Param(c, 1, 1), Param(c, 2, 1), c.final == 'm');
      return true;
    }
    if (c.privateMark) return true;
    uint8_t scan = 0;
    if (c.final == '~') {
      scan = TildeKey(Param(c, 0, 0));
    } else if (c.final == 'Z') {
      scan = 15;
    } else {
      scan = LetterKey(c.final);
    }
    if (scan) Extended(scan);
    return true;
  }
  if (second == 'O') {
    if (pending_.size() < 3) {
      if (!timedOut) return false;
      EscapeThen();
      return true;
    }
    auto f = static_cast<uint8_t>(pending_[2]);
    pending_.erase(0, 3);
    if (uint8_t scan = LetterKey(f)) {
      Extended(scan);
    } else if (f == 'M') {
      keys.push_back(13);  // keypad Enter
    }
    return true;
  }
  if (second == kEsc || second >= 0x80) {
    keys.push_back(kEsc);
    pending_.erase(0, 1);
    return true;
  }
  EscapeThen();
  return true;
}

bool KeyDecoder::DecodeUtf8(bool timedOut) {
  auto lead = static_cast<uint8_t>(pending_[0]);
  size_t need = lead >= 0xF0 && lead <= 0xF4   ? 4
                : lead >= 0xE0 && lead <= 0xEF ? 3
                : lead >= 0xC2 && lead <= 0xDF ? 2
                                               : 0;
  auto meta = [&] {
    if (!caller_) AltKey(lead & 0x7F);  // a caller's stray byte is nothing
    pending_.erase(0, 1);
    return true;
  };
  if (need == 0) return meta();
  for (size_t i = 1; i < need && i < pending_.size(); ++i)
    if ((static_cast<uint8_t>(pending_[i]) & 0xC0) != 0x80) return meta();
  if (pending_.size() < need) return timedOut ? meta() : false;
  char32_t cp = lead & (0x7F >> need);
  for (size_t i = 1; i < need; ++i) cp = (cp << 6) | (static_cast<uint8_t>(pending_[i]) & 0x3F);
  pending_.erase(0, need);
  // Only printable bytes: the glyphs of the control codes are no typed text (a typed
  // musical note would otherwise be Enter, a house sign a backspace).
  int ch = UnicodeToCp437(cp);
  if (ch >= 0x20 && ch != 0x7F) keys.push_back(static_cast<uint8_t>(ch));
  return true;
}

}  // namespace host
