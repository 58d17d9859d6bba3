// The parameter part of a control sequence, ESC [ P..P I..I F: parameter bytes 0x30..0x3F
// (digits, ';' between parameters, ':' before a sub-parameter, a private mark '<' '=' '>'
// '?' in front), intermediate bytes 0x20..0x2F, then the final byte 0x40..0x7E (ECMA-48
// section 5.4; xterm's "Control Sequences" document uses the same terms). The screen's
// output parser and the key decoder both split parameters with it; which bytes end or
// abort a sequence is each one's own business.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace host {

struct CsiParams {
  static constexpr int kMost = 16;         // parameters kept; more make the sequence unusable
  static constexpr int kMostValue = 9999;  // a larger value is held here
  std::array<int, kMost> values{};         // -1 = omitted
  int count = 0;                           // parameters given (an empty one counts)
  char mark = 0;                           // the private mark, 0 when none came first
  // A form neither reader knows: a sub-parameter, an intermediate byte, a private mark after
  // the first byte, more than kMost parameters. The sequence is read to its end and dropped.
  bool unusable = false;

  // A byte of the parameter part: 0x20..0x3F.
  static bool Inside(uint8_t b) { return b >= 0x20 && b <= 0x3F; }
  static bool Final(uint8_t b) { return b >= 0x40 && b <= 0x7E; }

  // Takes one byte for which Inside() holds.
  void Take(uint8_t b);
  // Takes the digits and ';' of text from i on, as Take would one by one; stops at any other
  // byte and returns its position. A sequence of long numbers is read in one loop.
  size_t TakeNumbers(std::string_view text, size_t i) {
    for (; i < text.size() && !unusable; ++i) {
      const auto b = static_cast<uint8_t>(text[i]);
      if (b >= '0' && b <= '9') {
        Digit(b);
      } else if (b == ';') {
        Separator();
      } else {
        break;
      }
    }
    return i;
  }
  // Parameter i, or def when omitted or absent.
  int Param(int i, int def) const { return (i < count && values[i] >= 0) ? values[i] : def; }

 private:
  void Digit(uint8_t b) {
    if (count == 0) {
      count = 1;
      values[0] = -1;
    }
    int& p = values[static_cast<size_t>(count - 1)];
    p = std::min((p < 0 ? 0 : p) * 10 + (b - '0'), kMostValue);
  }
  void Separator() {
    if (count == 0) {
      count = 1;
      values[0] = -1;
    }
    if (count < kMost) {
      values[static_cast<size_t>(count++)] = -1;
    } else {
      unusable = true;  // more parameters than any known sequence takes
    }
  }
};

}  // namespace host
