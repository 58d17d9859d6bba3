#include "doorkit/screen_codes.h"

#include <algorithm>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// Where the first byte that can make a code do something is, from `from` on, looked for
// before `limit` (limit when none): Ctrl-A, Ctrl-F, Ctrl-K, or the "2J" that ends a clear.
// Sixteen bytes a step where the processor allows; `size` is the data's, which a look at
// the byte after a '2' may reach.
size_t FirstActiveByte(const char* p, size_t from, size_t limit, size_t size) {
  size_t n = from;
#if defined(__SSE2__)
  for (; n + 16 < limit && n + 17 <= size; n += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + n));
    const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + n + 1));
    const __m128i data = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(kCtrlA)),
                                                   _mm_cmpeq_epi8(v, _mm_set1_epi8(kCtrlF))),
                                      _mm_cmpeq_epi8(v, _mm_set1_epi8(kCtrlK)));
    const __m128i clear = _mm_and_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('2')),
                                        _mm_cmpeq_epi8(next, _mm_set1_epi8('J')));
    if (const auto found = static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(data, clear))))
      return n + static_cast<size_t>(std::countr_zero(found));
  }
#endif
  for (; n < limit; ++n) {
    const auto b = static_cast<uint8_t>(p[n]);
    if (b == kCtrlA || b == kCtrlF || b == kCtrlK) return n;
    if (b == '2' && (n + 1 >= size || p[n + 1] == 'J')) return n;
  }
  return limit;
}

// A place from `at` on, at most at `limit`, up to which the bytes are all text when lines
// are not counted, and where a code may start: a code that does something holds a byte
// FirstActiveByte finds; a code starts at a CR or ESC and is at most five bytes long, so no
// code runs past a place after four bytes without either. `at` when none is near.
size_t SurelyTextUpTo(const char* p, size_t at, size_t limit, size_t size) {
  constexpr size_t kClean = 4, kLookBack = 64;
  const size_t end = FirstActiveByte(p, at, limit, size);
  size_t clean = 0;
  for (size_t q = end; q > at && end - q < kLookBack; --q) {
    const auto b = static_cast<uint8_t>(p[q - 1]);
    clean = (b == kCr || b == kEsc) ? 0 : clean + 1;
    if (clean == kClean) return q - 1 + kClean;
  }
  return at;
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
  // Long runs of text and colour are passed over at once up to a place where a code may
  // start; from there each code is read.
  size_t n = countLines_ ? at : SurelyTextUpTo(p, at, limit, data_.size());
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
