// Little-endian numbers and length-prefixed text fields inside fixed-size records.
// A text field of maximum N takes N + 1 bytes: a length byte, then the characters. A length
// byte above N (a damaged file) is cut to N, and nothing is read past the record's end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace qvl {

// Text of the field at `offset` with maximum `maxLen` characters.
std::string GetPString(std::span<const uint8_t> rec, size_t offset, size_t maxLen);
// Stores `text` cut to maxLen characters, the rest of the field zero-filled.
void PutPString(std::span<uint8_t> rec, size_t offset, size_t maxLen, std::string_view text);

// 16-bit little-endian numbers; bytes outside the record read as 0 and are not written.
uint16_t GetU16(std::span<const uint8_t> rec, size_t offset);
void PutU16(std::span<uint8_t> rec, size_t offset, uint16_t value);
inline int16_t GetI16(std::span<const uint8_t> rec, size_t offset) {
  return static_cast<int16_t>(GetU16(rec, offset));
}
inline void PutI16(std::span<uint8_t> rec, size_t offset, int16_t value) {
  PutU16(rec, offset, static_cast<uint16_t>(value));
}

}  // namespace qvl
