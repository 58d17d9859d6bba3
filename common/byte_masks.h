// Where given bytes are among a few in a row, found sixteen bytes a step where the processor
// allows: for scanners that stop at a few rare bytes and count others on the way, without a
// call per stop.
#pragma once

#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qvl {

// Bit i of `first` is set where p[i] is the first byte, of `second` where it is the second.
struct ByteMasks {
  uint32_t first = 0;
  uint32_t second = 0;
};

inline ByteMasks MatchBytes32(const char* p, char first, char second) {
#if defined(__SSE2__)
  const __m128i a = _mm_set1_epi8(first), b = _mm_set1_epi8(second);
  const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
  auto mask = [](__m128i l, __m128i h) {
    return static_cast<uint32_t>(_mm_movemask_epi8(l)) |
           (static_cast<uint32_t>(_mm_movemask_epi8(h)) << 16);
  };
  return {mask(_mm_cmpeq_epi8(lo, a), _mm_cmpeq_epi8(hi, a)),
          mask(_mm_cmpeq_epi8(lo, b), _mm_cmpeq_epi8(hi, b))};
#else
  ByteMasks m;
  for (unsigned i = 0; i < 32; ++i) {
    m.first |= static_cast<uint32_t>(p[i] == first) << i;
    m.second |= static_cast<uint32_t>(p[i] == second) << i;
  }
  return m;
#endif
}

// Bit i is set where p[i], of the sixteen from p, is a digit or a semicolon: the parameter
// bytes of a plain control sequence (ESC [ 0;1;31 m).
inline uint32_t MatchParameterBytes16(const char* p) {
#if defined(__SSE2__)
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i offset = _mm_sub_epi8(v, _mm_set1_epi8('0'));
  const __m128i digit = _mm_cmpeq_epi8(_mm_min_epu8(offset, _mm_set1_epi8(9)), offset);
  const __m128i semicolon = _mm_cmpeq_epi8(v, _mm_set1_epi8(';'));
  return static_cast<uint32_t>(_mm_movemask_epi8(_mm_or_si128(digit, semicolon)));
#else
  uint32_t m = 0;
  for (unsigned i = 0; i < 16; ++i) {
    const char c = p[i];
    m |= static_cast<uint32_t>((c >= '0' && c <= '9') || c == ';') << i;
  }
  return m;
#endif
}

}  // namespace qvl
