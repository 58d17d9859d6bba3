// Date texts and day numbers, with the century rule for two-digit years (00..77 are
// 2000..2077, 78..99 are 1978..1999), and the two number conversions they use.
// Forms: 1 MM/DD/YY, 2 MM/DD/YYYY, 3 MM/YY, 4 MM/YYYY, 5 DD/MM/YY, 6 DD/MM/YYYY.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "host/clock.h"

namespace qvl {

// Day number: days since 1 January 1900 (day 0), 16-bit; 0 also stands for the empty date.
std::string FormatDate(uint16_t day, uint16_t month, uint16_t year, int form);
uint16_t DateToDays(std::string_view text, int form);
std::string DaysToDate(uint16_t days, int form);
uint16_t TodayDays(const host::LocalTime& now);
uint16_t TodayDays(const host::Clock& clock);
// The date `days` (signed) after the text's date, in the same form; sums wrap at 65536.
std::string AddDaysToDate(std::string_view text, int form, int16_t days);

// Day count from day, month and year exactly as passed (no century completion).
int32_t DayNumber(int16_t day, int16_t month, int16_t year);
// DayNumber(second) - DayNumber(first).
int32_t DayDifference(int16_t day1, int16_t month1, int16_t year1, int16_t day2, int16_t month2,
                      int16_t year2);

// Days from the start date text to today's text: month, day and two-digit year are words 1,
// 2 and 3 once '/' and '-' are blanks (a word that is not a number counts as 0), the years
// used as they are (no century), DayDifference of the two.
int32_t ElapsedDays(std::string_view start, std::string_view today);

std::string IntToStr(int32_t n);
// The same digits appended to out.
void AppendNumber(std::string& out, int64_t n);
// Decimal (or '$' hexadecimal) text after leading blanks, optional sign; anything else
// gives 0. Only the low 16 bits of the value are kept.
int16_t StrToInt(std::string_view text);

// The n-th character '0'..'9' of the text; fewer digits: the last character; empty: '\0'.
char NthDigit(std::string_view text, int n);
int16_t DateDay(std::string_view text, int form);
int16_t DateMonth(std::string_view text, int form);
uint16_t DateYear(std::string_view text, int form);  // century rule applied

}  // namespace qvl
