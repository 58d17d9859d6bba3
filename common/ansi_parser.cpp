#include "common/ansi_parser.h"

#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "host/ascii.h"

namespace qvl {

namespace {

using host::ascii::kEsc;

// The bytes that end a run of plain characters: the control bytes a PC console acts on
// (NUL, BEL, BS, TAB, LF, FF, CR) and ESC. Every other byte below 32 shows as its glyph.
constexpr uint32_t kRunBreakers = (1u << 0) | (1u << 7) | (1u << 8) | (1u << 9) | (1u << 10) |
                                  (1u << 12) | (1u << 13) | (1u << kEsc);

bool IsConsoleControl(uint8_t b) { return b < 32 && b != kEsc && ((kRunBreakers >> b) & 1u); }

AnsiAction::Kind Printable(uint8_t b) {
  return IsConsoleControl(b) ? AnsiAction::kControl : AnsiAction::kPrint;
}

}  // namespace

size_t NextControlByte(const char* p, size_t from, size_t size) {
  size_t n = from;
#if defined(__SSE2__)
  // Sixteen bytes a step: a byte is below 32 where its minimum with 31 is itself.
  const __m128i limit = _mm_set1_epi8(31);
  while (n + 16 <= size) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + n));
    const auto low =
        static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(v, limit), v)));
    if (low != 0) return n + static_cast<size_t>(std::countr_zero(low));
    n += 16;
  }
#endif
  if constexpr (std::endian::native == std::endian::little) {
    constexpr uint64_t kOnes = 0x0101010101010101ull, kHighs = 0x8080808080808080ull;
    while (n + 8 <= size) {
      uint64_t word = 0;
      std::memcpy(&word, p + n, 8);
      // The lowest marked byte is the first one below 32 (higher marks may be false).
      const uint64_t below32 = (word - kOnes * 32) & ~word & kHighs;
      if (below32 != 0) return n + static_cast<size_t>(std::countr_zero(below32)) / 8;
      n += 8;
    }
  }
  while (n < size && static_cast<uint8_t>(p[n]) >= 32) ++n;
  return n;
}

size_t AnsiParser::PlainRun(std::string_view text) const {
  if (state_ != State::kGround) return 0;
  const size_t size = text.size();
  const char* p = text.data();
  // Only a byte below 32 can end the run, and most text has few.
  size_t n = 0;
  while ((n = NextControlByte(p, n, size)) < size) {
    if ((kRunBreakers >> static_cast<uint8_t>(p[n])) & 1u) break;
    ++n;
  }
  return n;
}

AnsiAction AnsiParser::Feed(uint8_t byte) {
  const AnsiAction::Kind kind = Step(byte);
  if (kind == AnsiAction::kCsi) return csi_;
  AnsiAction a;
  a.kind = kind;
  if (kind != AnsiAction::kNone) a.ch = byte;
  return a;
}

size_t AnsiParser::Scan(std::string_view text, AnsiAction::Kind& kind) {
  const size_t size = text.size();
  size_t i = 0;
  while (i < size) {
    if (state_ == State::kCsi) i = csi_.params.TakeNumbers(text, i);
    if (i == size) break;
    kind = Next(static_cast<uint8_t>(text[i++]));
    if (kind != AnsiAction::kNone) return i;
  }
  kind = AnsiAction::kNone;
  return size;
}

AnsiAction::Kind AnsiParser::Step(uint8_t byte) { return Next(byte); }

inline AnsiAction::Kind AnsiParser::Next(uint8_t byte) {
  switch (state_) {
    case State::kGround: return Ground(byte);
    case State::kEscape: return Escape(byte);
    case State::kEscIntermediate: return EscIntermediate(byte);
    case State::kCsi: return InCsi(byte);
  }
  return AnsiAction::kNone;
}

inline AnsiAction::Kind AnsiParser::Ground(uint8_t byte) {
  if (byte == kEsc) {
    state_ = State::kEscape;
    return AnsiAction::kNone;
  }
  return Printable(byte);
}

AnsiAction::Kind AnsiParser::Escape(uint8_t byte) {
  if (byte == '[') {
    state_ = State::kCsi;
    csi_ = AnsiAction{};
    csi_.kind = AnsiAction::kCsi;
    return AnsiAction::kNone;
  }
  if (byte == kEsc) return AnsiAction::kNone;  // a second ESC starts the sequence again
  if (byte < 0x20) {                           // a control aborts the sequence and acts
    state_ = State::kGround;
    return Printable(byte);
  }
  // ESC + intermediates (0x20..0x2F) + a final byte: a sequence this console drops.
  state_ = (byte <= 0x2F) ? State::kEscIntermediate : State::kGround;
  return AnsiAction::kNone;
}

AnsiAction::Kind AnsiParser::EscIntermediate(uint8_t byte) {
  if (byte == kEsc) {
    state_ = State::kEscape;
    return AnsiAction::kNone;
  }
  if (byte < 0x20) {
    state_ = State::kGround;
    return Printable(byte);
  }
  if (byte > 0x2F) state_ = State::kGround;
  return AnsiAction::kNone;
}

AnsiAction::Kind AnsiParser::InCsi(uint8_t byte) {
  if (byte == kEsc) {
    state_ = State::kEscape;
    return AnsiAction::kNone;
  }
  if (byte < 0x20) return Printable(byte);  // acts without ending the sequence
  if (host::CsiParams::Final(byte)) {
    state_ = State::kGround;
    if (csi_.params.unusable) return AnsiAction::kNone;
    csi_.final = byte;
    return AnsiAction::kCsi;
  }
  if (byte >= 0x80) {  // not part of any sequence: drop it and the sequence
    state_ = State::kGround;
    return AnsiAction::kNone;
  }
  if (host::CsiParams::Inside(byte)) {
    csi_.params.Take(byte);
  } else {
    csi_.params.unusable = true;  // DEL: a form this console does not know
  }
  return AnsiAction::kNone;
}

}  // namespace qvl
