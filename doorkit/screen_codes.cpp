#include "doorkit/screen_codes.h"

#include <algorithm>
#include <cstring>

#include "common/ansi_parser.h"
#include "host/ascii.h"

namespace kit {
namespace {

constexpr uint8_t kCr = host::ascii::kCr, kLf = host::ascii::kLf, kEsc = host::ascii::kEsc;
constexpr uint8_t kCtrlA = 1, kCtrlF = 6, kCtrlK = 11;

// The bytes that can start a code; every other byte is plain text.
constexpr uint32_t kCodeStarts =
    (1u << kCr) | (1u << kEsc) | (1u << kCtrlA) | (1u << kCtrlF) | (1u << kCtrlK);

bool StartsCode(uint8_t b) { return b < 32 && ((kCodeStarts >> b) & 1u) != 0; }

// Where the plain bytes from `from` on end, at most at `limit`: only a byte below 32 can
// end them, and most text has few.
size_t PlainEnd(const char* p, size_t from, size_t limit) {
  size_t n = from;
  while ((n = qvl::NextControlByte(p, n, limit)) < limit) {
    if (StartsCode(static_cast<uint8_t>(p[n]))) break;
    ++n;
  }
  return n;
}

}  // namespace

// A code is read as the display always read it: a CR takes the byte after it along; then,
// if the byte taken last is ESC, up to three more ("[2J"); then the byte taken last decides.
// So a code right after a CR or an escape sequence is still seen, and replaces what was
// taken before it. A data code's letter is not counted here.
inline ScreenCodes::Code ScreenCodes::CodeAt(size_t at) const {
  const char* p = data_.data();
  const size_t size = data_.size();
  size_t i = at;
  auto last = static_cast<uint8_t>(p[i++]);
  bool lineEnd = false;
  if (last == kCr && i < size) {
    last = static_cast<uint8_t>(p[i++]);
    lineEnd = last == kLf;
  }
  if (last == kEsc && i < size) {
    last = static_cast<uint8_t>(p[i++]);
    if (last == '[' && i < size) {
      last = static_cast<uint8_t>(p[i++]);
      if (last == '2' && i < size) {
        last = static_cast<uint8_t>(p[i++]);
        if (last == 'J') return {ScreenToken::Kind::kClearScreen, i - at};
      }
    }
  }
  using Kind = ScreenToken::Kind;
  Kind kind = Kind::kText;
  if (last == kCtrlA) {
    kind = Kind::kWaitEnter;
  } else if (last == kCtrlF) {
    kind = Kind::kCallerData;
  } else if (last == kCtrlK) {
    kind = Kind::kSystemData;
  } else if (lineEnd && countLines_) {
    kind = Kind::kLineEnd;
  }
  return {kind, i - at};
}

size_t ScreenCodes::TextRun(size_t at, size_t most) const {
  const char* p = data_.data();
  size_t limit = at + std::min(most, data_.size() - at);
  if (linesApart_) {
    if (const void* lf = std::memchr(p + at, kLf, limit - at)) {
      limit = static_cast<size_t>(static_cast<const char*>(lf) - p) + 1;
    }
  }
  size_t n = at;
  while ((n = PlainEnd(p, n, limit)) < limit) {
    const Code code = CodeAt(n);
    if (code.kind != ScreenToken::Kind::kText || n + code.length > limit) break;
    n += code.length;
  }
  return n - at;
}

ScreenToken ScreenCodes::Next(size_t most) {
  ScreenToken t;
  size_t length = TextRun(pos_, most);
  if (length == 0) {
    const Code code = CodeAt(pos_);
    t.kind = code.kind;
    length = code.length;
    const bool data =
        code.kind == ScreenToken::Kind::kCallerData || code.kind == ScreenToken::Kind::kSystemData;
    if (data && pos_ + length < data_.size()) {
      t.letter = data_[pos_ + length++];
      t.hasLetter = true;
    }
  }
  t.bytes = data_.substr(pos_, length);
  pos_ += length;
  return t;
}

}  // namespace kit
