// The expiry test on two-digit years: day counts straight from month, day and year as
// written, the boundary on the day start + length, and the texts it leaves behind.
#include "analyzer/is_expired.h"

#include <gtest/gtest.h>

#include "host/fake/fake_clock.h"

namespace {

struct Case {
  const char* start;  // as the run hands it over ('-' already turned into '/')
  int16_t days;
  const char* today;
  bool expired;
  int32_t elapsed;
};

TEST(IsExpired, DecidesFromStartLengthAndToday) {
  const Case cases[] = {
      {"01/01/94", 365, "01/01/95", true, 365},     // on the day start + length
      {"01/01/94", 365, "12/31/94", false, 364},    // the day before
      {"03/15/24", 0, "03/15/24", true, 0},         // length 0 runs out on the start day
      {"03/16/24", 0, "03/15/24", false, -1},       // a start in the future is not over
      {"  /  /  ", 365, "03/15/24", true, 8871},    // the editor's empty template
      {"06/01/99", 30, "01/15/00", false, -36296},  // across the century: negative
      {"ab/cd/ef", 32767, "03/15/24", false, 8871},
      {"01/15/94", -5, "01/10/94", true, -5},  // a negative length
  };
  for (const Case& c : cases) {
    qvl::analyzer::RunState s;
    s.StartText = c.start;
    s.TodayText = c.today;
    s.Days = c.days;
    EXPECT_EQ(qvl::analyzer::IsExpired(s), c.expired)
        << c.start << " + " << c.days << " on " << c.today;
    EXPECT_EQ(s.Elapsed, c.elapsed) << c.start << " on " << c.today;
  }
}

TEST(IsExpired, LeavesBlanksInBothTextsAndWorksOnTheSecondRecord) {
  qvl::analyzer::RunState s;
  s.TodayText = "01/01/95";
  s.StartText = "01/15/94";
  s.Days = 300;
  EXPECT_TRUE(qvl::analyzer::IsExpired(s));
  EXPECT_EQ(s.StartText, "01 15 94");  // logged and shown that way
  EXPECT_EQ(s.TodayText, "01 01 95");
  s.StartText = "12/31/94";  // today's text has no '/' left: still read right
  s.Days = 1;
  EXPECT_TRUE(qvl::analyzer::IsExpired(s));
  EXPECT_EQ(s.Elapsed, 1);
}

TEST(MakeTodayText, IsTodayAsTwoDigitDate) {
  host::FakeClock clock(host::LocalTime{2000, 1, 5, 8, 0, 0, 3});
  EXPECT_EQ(qvl::analyzer::MakeTodayText(clock), "01/05/00");
  clock.Set(host::LocalTime{1999, 12, 31, 23, 0, 0, 5});
  EXPECT_EQ(qvl::analyzer::MakeTodayText(clock), "12/31/99");
}

}  // namespace
