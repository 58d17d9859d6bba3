#include "doorkit/kit_text.h"

#include <array>
#include <cstdio>

#include "common/strings.h"

namespace kit {

namespace {
constexpr std::array<const char*, 7> kDays = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr std::array<const char*, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

bool IsLower(char c) { return c >= 'a' && c <= 'z'; }
bool IsUpper(char c) { return c >= 'A' && c <= 'Z'; }
}  // namespace

std::string DateText(const host::LocalTime& t) {
  const char* day = kDays[static_cast<size_t>(t.weekday >= 0 && t.weekday < 7 ? t.weekday : 0)];
  const char* month = kMonths[static_cast<size_t>(t.month >= 1 && t.month <= 12 ? t.month - 1 : 0)];
  char buf[40];
  std::snprintf(buf, sizeof buf, "%s, %s %d, %04d", day, month, t.day, t.year);
  return buf;
}

std::string TimeText(const host::LocalTime& t) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", t.hour % 100, t.minute % 100, t.second % 100);
  return buf;
}

std::string FlagBitsText(uint8_t value) {
  std::string s(8, '-');
  for (int bit = 0; bit < 8; ++bit) {
    if (value & (1u << bit)) s[static_cast<size_t>(bit)] = 'X';
  }
  return s;
}

std::string UpperString(std::string_view s) { return qvl::UpperString(s); }

std::string ProperName(std::string_view s) {
  std::string out(s);
  for (size_t i = 0; i < out.size(); ++i) {
    char& c = out[i];
    const bool wordStart = i == 0 || out[i - 1] == ' ' || out[i - 1] == '-';
    if (wordStart) {
      if (IsLower(c)) c = static_cast<char>(c - 'a' + 'A');
    } else if (IsUpper(c)) {
      c = static_cast<char>(c - 'A' + 'a');
    }
  }
  return out;
}

}  // namespace kit
