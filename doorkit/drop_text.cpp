#include "doorkit/drop_text.h"

#include <algorithm>
#include <limits>

namespace kit {

std::vector<std::string> DropLines(std::string_view bytes, size_t count) {
  std::vector<std::string> lines(count);
  size_t pos = 0;
  for (size_t n = 0; n < count && pos < bytes.size(); ++n) {
    size_t end = bytes.find('\n', pos);
    if (end == std::string_view::npos) end = bytes.size();
    std::string_view line = bytes.substr(pos, end - pos);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines[n] = std::string(line.substr(0, kDropLineMax));
    pos = end + 1;
  }
  return lines;
}

std::pair<std::string, std::string> SplitName(const std::string& name) {
  const size_t blank = name.find(' ');
  if (blank == std::string::npos) return {name, {}};
  return {name.substr(0, blank), name.substr(blank + 1)};
}

int64_t DropNumber(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  if (i == text.size()) return 0;
  constexpr int64_t kMax = std::numeric_limits<int32_t>::max();
  int64_t value = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return 0;
    value = std::min(value * 10 + (text[i] - '0'), kMax + 1);
  }
  if (negative) return -value;
  return std::min(value, kMax);
}

int64_t DropNumberIn(std::string_view text, int64_t lo, int64_t hi) {
  return std::clamp(DropNumber(text), lo, hi);
}

uint16_t DropSecurity(std::string_view text) {
  return static_cast<uint16_t>(DropNumberIn(text, 0, std::numeric_limits<uint16_t>::max()));
}

int16_t DropMinutes(std::string_view text) {
  return static_cast<int16_t>(
      DropNumberIn(text, std::numeric_limits<int16_t>::min(), std::numeric_limits<int16_t>::max()));
}

}  // namespace kit
