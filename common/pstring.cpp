#include "common/pstring.h"

#include <algorithm>

namespace qvl {

std::string GetPString(std::span<const uint8_t> rec, size_t offset, size_t maxLen) {
  if (offset >= rec.size()) return {};
  size_t len = std::min<size_t>(rec[offset], maxLen);
  size_t avail = rec.size() - offset - 1;
  len = std::min(len, avail);
  return std::string(reinterpret_cast<const char*>(rec.data() + offset + 1), len);
}

void PutPString(std::span<uint8_t> rec, size_t offset, size_t maxLen, std::string_view text) {
  if (offset >= rec.size()) return;
  size_t field = std::min(maxLen + 1, rec.size() - offset);
  size_t len = std::min({text.size(), maxLen, field - 1});
  rec[offset] = static_cast<uint8_t>(len);
  std::copy_n(reinterpret_cast<const uint8_t*>(text.data()), len, rec.begin() + offset + 1);
  std::fill(rec.begin() + offset + 1 + len, rec.begin() + offset + field, 0);
}

uint16_t GetU16(std::span<const uint8_t> rec, size_t offset) {
  uint16_t lo = offset < rec.size() ? rec[offset] : 0;
  uint16_t hi = offset + 1 < rec.size() ? rec[offset + 1] : 0;
  return static_cast<uint16_t>(lo | (hi << 8));
}

void PutU16(std::span<uint8_t> rec, size_t offset, uint16_t value) {
  if (offset < rec.size()) rec[offset] = static_cast<uint8_t>(value & 0xFF);
  if (offset + 1 < rec.size()) rec[offset + 1] = static_cast<uint8_t>(value >> 8);
}

}  // namespace qvl
