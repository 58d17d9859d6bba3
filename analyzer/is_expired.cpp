#include "analyzer/is_expired.h"

#include "common/dates.h"
#include "common/strings.h"

namespace qvl {

std::string MakeTodayText(const host::Clock& clock) { return DaysToDate(TodayDays(clock), 1); }

namespace {

struct DateParts {
  int16_t month, day, year;
};

// Words 1, 2 and 3 of a blank-separated date; a word that is not a number counts as 0.
DateParts Words(const std::string& text) {
  return {StrToInt(ExtractWords(text, 1, 1)), StrToInt(ExtractWords(text, 2, 1)),
          StrToInt(ExtractWords(text, 3, 1))};
}

}  // namespace

bool IsExpired(RunState& s) {
  ReplaceChar(s.StartText, '/', ' ');
  ReplaceChar(s.TodayText, '/', ' ');
  const DateParts today = Words(s.TodayText);
  const DateParts start = Words(s.StartText);
  s.Elapsed = DayDifference(start.day, start.month, start.year, today.day, today.month, today.year);
  return static_cast<int32_t>(s.Days) <= s.Elapsed;
}

}  // namespace qvl
