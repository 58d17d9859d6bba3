#include "analyzer/is_expired.h"

#include "common/dates.h"
#include "common/strings.h"

namespace qvl::analyzer {

std::string MakeTodayText(const host::Clock& clock) { return DaysToDate(TodayDays(clock), 1); }

bool IsExpired(RunState& s) {
  // The start text keeps its blanks: it is logged and shown that way.
  ReplaceChar(s.StartText, '/', ' ');
  ReplaceChar(s.TodayText, '/', ' ');
  s.Elapsed = ElapsedDays(s.StartText, s.TodayText);
  return static_cast<int32_t>(s.Days) <= s.Elapsed;
}

}  // namespace qvl::analyzer
