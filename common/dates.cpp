#include "common/dates.h"

#include <charconv>

#include "common/strings.h"

namespace qvl {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::string Pad2(int64_t v) {
  std::string s = IntToStr(static_cast<int32_t>(v));
  if (v < 10) s.insert(s.begin(), '0');
  if (s.size() > 4) s.resize(4);
  return s;
}

// Digit positions of day, month and year in each form; 0 = not present.
struct FormDigits {
  int day, month, year, yearDigits;
};

FormDigits Digits(int form) {
  switch (form) {
    case 1: return {3, 1, 5, 2};
    case 2: return {3, 1, 5, 4};
    case 3: return {0, 1, 3, 2};
    case 4: return {0, 1, 3, 4};
    case 5: return {1, 3, 5, 2};
    case 6: return {1, 3, 5, 4};
    default: return {0, 1, 5, 2};  // unused forms read as form 1 without a day
  }
}

int16_t Join(std::string_view text, int first, int count) {
  std::string s;
  for (int i = 0; i < count; ++i) s += NthDigit(text, first + i);
  return StrToInt(s);
}

}  // namespace

std::string IntToStr(int32_t n) { return std::to_string(n); }

void AppendNumber(std::string& out, int64_t n) {
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, n).ptr;
  out.append(digits, end);
}

int16_t StrToInt(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  if (i == text.size()) return 0;
  bool negative = false;
  if (text[i] == '+' || text[i] == '-') {
    negative = text[i] == '-';
    ++i;
  }
  bool hex = false;
  if (i < text.size() && text[i] == '$') {
    hex = true;
    ++i;
  }
  if (i == text.size()) return 0;
  uint32_t value = 0;  // kept modulo 65536: only the low 16 bits survive
  for (; i < text.size(); ++i) {
    char c = text[i];
    uint32_t digit;
    if (IsDigit(c))
      digit = static_cast<uint32_t>(c - '0');
    else if (hex && c >= 'a' && c <= 'f')
      digit = static_cast<uint32_t>(c - 'a' + 10);
    else if (hex && c >= 'A' && c <= 'F')
      digit = static_cast<uint32_t>(c - 'A' + 10);
    else
      return 0;
    value = (value * (hex ? 16u : 10u) + digit) & 0xFFFFu;
  }
  if (negative) value = (0x10000u - value) & 0xFFFFu;
  return static_cast<int16_t>(static_cast<uint16_t>(value));
}

char NthDigit(std::string_view text, int n) {
  // Scans until the n-th digit or the end; the character scanned last is the result
  // (position 0 of a length-prefixed text is its length byte).
  size_t pos = 0;
  int count = 0;
  while (count < n && pos < text.size()) {
    ++pos;
    if (IsDigit(text[pos - 1])) ++count;
  }
  if (pos == 0) return static_cast<char>(text.size() & 0xFF);
  return text[pos - 1];
}

int16_t DateDay(std::string_view text, int form) {
  FormDigits f = Digits(form);
  if (f.day == 0) return 1;
  return Join(text, f.day, 2);
}

int16_t DateMonth(std::string_view text, int form) { return Join(text, Digits(form).month, 2); }

uint16_t DateYear(std::string_view text, int form) {
  FormDigits f = Digits(form);
  uint16_t y = static_cast<uint16_t>(Join(text, f.year, f.yearDigits));
  if (y < 78) return static_cast<uint16_t>(y + 2000);
  if (y <= 999) return static_cast<uint16_t>(y + 1900);
  return y;
}

std::string FormatDate(uint16_t day, uint16_t month, uint16_t year, int form) {
  std::string d = Pad2(day);
  std::string m = Pad2(month);
  uint32_t y = year;
  bool twoDigit = form == 1 || form == 3 || form == 5;
  bool fourDigit = form == 2 || form == 4 || form == 6;
  if (twoDigit && y > 99) {
    if (y >= 2000)
      y -= 2000;
    else if (y >= 1901)
      y -= 1900;
    else
      y %= 100;
  } else if (fourDigit && y < 1900) {
    y += y < 78 ? 2000 : 1900;
  }
  std::string ys = Pad2(y);
  switch (form) {
    case 3:
    case 4: return m + "/" + ys;
    case 5:
    case 6: return d + "/" + m + "/" + ys;
    default: return m + "/" + d + "/" + ys;
  }
}

uint16_t DateToDays(std::string_view text, int form) {
  uint16_t d = static_cast<uint16_t>(DateDay(text, form));
  uint16_t m = static_cast<uint16_t>(DateMonth(text, form));
  uint16_t y = DateYear(text, form);
  if (y == 1900 && m <= 2) return static_cast<uint16_t>(m == 1 ? d - 1 : d + 30);
  if (m > 2) {
    m = static_cast<uint16_t>(m - 3);
  } else {
    m = static_cast<uint16_t>(m + 9);
    y = static_cast<uint16_t>(y - 1);
  }
  uint32_t years = static_cast<uint16_t>(y - 1900);
  uint32_t sum = (years * 1461u) / 4u + (uint32_t{m} * 153u + 2u) / 5u + d + 58u;
  return static_cast<uint16_t>(sum & 0xFFFFu);
}

std::string DaysToDate(uint16_t days, int form) {
  if (days == 0) {
    switch (form) {
      case 1:
      case 5: return "  /  /  ";
      case 2:
      case 6: return "  /  /    ";
      case 4: return "  /    ";
      default: return "  /  ";
    }
  }
  uint16_t day, month, year;
  if (days <= 58) {
    year = 1900;
    if (days <= 30) {
      month = 1;
      day = static_cast<uint16_t>(days + 1);
    } else {
      month = 2;
      day = static_cast<uint16_t>(days - 30);
    }
  } else {
    int32_t c = 4 * int32_t{days} - 233;
    int32_t y = c / 1461;
    int32_t t = ((c % 1461) / 4) * 5 + 2;
    int32_t mo = t / 153;
    day = static_cast<uint16_t>((t % 153) / 5 + 1);
    y += 1900;
    if (mo < 10) {
      mo += 3;
    } else {
      mo -= 9;
      y += 1;
    }
    month = static_cast<uint16_t>(mo);
    year = static_cast<uint16_t>(y);
  }
  return FormatDate(day, month, year, form);
}

uint16_t TodayDays(const host::LocalTime& now) {
  return DateToDays(FormatDate(static_cast<uint16_t>(now.day), static_cast<uint16_t>(now.month),
                               static_cast<uint16_t>(now.year), 1),
                    1);
}

uint16_t TodayDays(const host::Clock& clock) { return TodayDays(clock.Now()); }

std::string AddDaysToDate(std::string_view text, int form, int16_t days) {
  return DaysToDate(static_cast<uint16_t>(DateToDays(text, form) + days), form);
}

int32_t DayNumber(int16_t day, int16_t month, int16_t year) {
  int32_t m, y;
  if (month > 2) {
    m = month - 3;
    y = year;
  } else {
    m = month + 9;
    y = year - 1;
  }
  return (153 * m + 2) / 5 + ((y % 100) * 1461) / 4 + ((y / 100) * 146097) / 4 + day;
}

int32_t DayDifference(int16_t day1, int16_t month1, int16_t year1, int16_t day2, int16_t month2,
                      int16_t year2) {
  return DayNumber(day2, month2, year2) - DayNumber(day1, month1, year1);
}

namespace {

struct DateWords {
  int16_t month, day, year;
};

// Words 1, 2 and 3 of a date text whose '/' and '-' count as blanks, each as StrToInt reads
// it (a missing word is 0).
DateWords Words(std::string_view date) {
  auto blank = [](char c) { return c == ' ' || c == '/' || c == '-'; };
  int16_t word[3] = {0, 0, 0};
  size_t i = 0;
  for (int16_t& w : word) {
    while (i < date.size() && blank(date[i])) ++i;
    const size_t from = i;
    while (i < date.size() && !blank(date[i])) ++i;
    w = StrToInt(date.substr(from, i - from));
  }
  return {word[0], word[1], word[2]};
}

}  // namespace

int32_t ElapsedDays(std::string_view start, std::string_view today) {
  const DateWords s = Words(start), t = Words(today);
  return DayDifference(s.day, s.month, s.year, t.day, t.month, t.year);
}

}  // namespace qvl
