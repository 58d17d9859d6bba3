#include "common/dates.h"

#include <gtest/gtest.h>

namespace {

using namespace qvl;

TEST(Dates, DateTextToDayNumberAndBack) {
  struct Case {
    const char* text;
    uint16_t days;
  } cases[] = {
      {"01/01/94", 34333}, {"01/01/00", 36524}, {"12/31/77", 65013},
      {"01/01/78", 28489}, {"02/29/96", 35122}, {"01-15-94", 34347},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DateToDays(c.text, 1), c.days) << c.text;
    std::string back = c.text;
    for (char& ch : back)
      if (ch == '-') ch = '/';
    EXPECT_EQ(DaysToDate(c.days, 1), back) << c.days;
  }
  // The empty date: day 0, month 0, year 00 (2000).
  EXPECT_EQ(DateToDays("  /  /  ", 1), 36492);
  EXPECT_EQ(DaysToDate(36492, 1), "11/30/99");
}

TEST(Dates, EmptyDateTextsAndEarlyDays) {
  EXPECT_EQ(DaysToDate(0, 1), "  /  /  ");
  EXPECT_EQ(DaysToDate(0, 2), "  /  /    ");
  EXPECT_EQ(DaysToDate(0, 3), "  /  ");
  EXPECT_EQ(DaysToDate(0, 4), "  /    ");
  EXPECT_EQ(DaysToDate(0, 9), "  /  ");
  EXPECT_EQ(DaysToDate(1, 2), "01/02/1900");
  EXPECT_EQ(DaysToDate(31, 2), "02/01/1900");
  EXPECT_EQ(DaysToDate(58, 6), "28/02/1900");
  EXPECT_EQ(DaysToDate(65535, 2), "06/06/2079");
  EXPECT_EQ(DateToDays("01/02/1900", 2), 1);
  EXPECT_EQ(DateToDays("02/28/1900", 2), 58);
}

TEST(Dates, RoundTripsOverTheWholeRange) {
  for (uint32_t n = 1; n <= 65535; ++n) {
    ASSERT_EQ(DateToDays(DaysToDate(static_cast<uint16_t>(n), 2), 2), n);
    ASSERT_EQ(DateToDays(DaysToDate(static_cast<uint16_t>(n), 6), 6), n);
  }
  for (uint32_t n = 28489; n <= 65013; ++n)
    ASSERT_EQ(DateToDays(DaysToDate(static_cast<uint16_t>(n), 1), 1), n);
}

TEST(Dates, FormsAndFormatting) {
  EXPECT_EQ(FormatDate(4, 7, 1993, 1), "07/04/93");
  EXPECT_EQ(FormatDate(4, 7, 2005, 1), "07/04/05");
  EXPECT_EQ(FormatDate(4, 7, 1900, 1), "07/04/00");
  EXPECT_EQ(FormatDate(4, 7, 93, 2), "07/04/1993");
  EXPECT_EQ(FormatDate(4, 7, 5, 2), "07/04/2005");
  EXPECT_EQ(FormatDate(4, 7, 1993, 3), "07/93");
  EXPECT_EQ(FormatDate(4, 7, 1993, 6), "04/07/1993");
  EXPECT_EQ(DateToDays("07/94", 3), DateToDays("07/01/94", 1));
  EXPECT_EQ(DateToDays("15/01/1994", 6), 34347);
}

TEST(Dates, AddDaysAndToday) {
  EXPECT_EQ(AddDaysToDate("01/01/94", 1, 365), "01/01/95");
  EXPECT_EQ(AddDaysToDate("02/28/96", 1, 1), "02/29/96");
  EXPECT_EQ(AddDaysToDate("01/01/00", 1, -1), "12/31/99");
  EXPECT_EQ(AddDaysToDate("03-15-24", 1, 365), "03/15/25");
  EXPECT_EQ(TodayDays(host::LocalTime{1994, 1, 1}), 34333);
  EXPECT_EQ(TodayDays(host::LocalTime{2000, 1, 1}), 36524);
}

TEST(Dates, DayNumberAndDifference) {
  EXPECT_EQ(DayDifference(1, 1, 94, 1, 1, 95), 365);
  EXPECT_EQ(DayDifference(1, 6, 99, 15, 1, 0), -36296);
  EXPECT_EQ(DayNumber(0, 0, 0), -90);
  EXPECT_EQ(DayNumber(29, 2, 0), 1);
  EXPECT_EQ(DayNumber(1, 3, 0), 1);
  EXPECT_EQ(DayDifference(15, 3, 23, 15, 3, 24), 366);
  // From date texts: words between '/', '-' or blanks, two-digit years as they are.
  EXPECT_EQ(ElapsedDays("01/01/94", "01/01/95"), 365);
  EXPECT_EQ(ElapsedDays("01-01-94", "01/02/95"), 366);
  EXPECT_EQ(ElapsedDays("01 15 94", "01 16 94"), 1);
  EXPECT_LT(ElapsedDays("12/20/99", "01/05/00"), 0);
  EXPECT_EQ(ElapsedDays("junk", "01/05/00"), DayDifference(0, 0, 0, 5, 1, 0));
}

TEST(Numbers, StrToIntAndIntToStr) {
  struct Case {
    const char* text;
    int16_t value;
  } cases[] = {
      {"", 0},    {"  42", 42},     {"42 ", 0},    {"-7", -7},      {"12a", 0},
      {"   ", 0}, {"+5", 5},        {"$1F", 31},   {"-$10", -16},   {"-", 0},
      {"$", 0},   {"32767", 32767}, {"65535", -1}, {"70000", 4464}, {"0042", 42},
  };
  for (const Case& c : cases) EXPECT_EQ(StrToInt(c.text), c.value) << '"' << c.text << '"';
  EXPECT_EQ(IntToStr(0), "0");
  EXPECT_EQ(IntToStr(-15), "-15");
  EXPECT_EQ(IntToStr(365), "365");
}

TEST(Numbers, DigitsAreCountedAcrossSeparators) {
  EXPECT_EQ(NthDigit("1/5/94", 3), '9');
  EXPECT_EQ(NthDigit("1/5/94", 7), '4');  // fewer digits: the last character
  EXPECT_EQ(NthDigit("12/ab", 5), 'b');
  EXPECT_EQ(NthDigit("", 1), '\0');
  EXPECT_EQ(DateMonth("1/5/94", 1), 15);  // a date without leading zeros reads wrongly
  EXPECT_EQ(DateDay("07/94", 3), 1);
  EXPECT_EQ(DateDay("07/04/94", 9), 1);
  EXPECT_EQ(DateYear("01/01/77", 1), 2077);
  EXPECT_EQ(DateYear("01/01/78", 1), 1978);
  EXPECT_EQ(DateYear("01/01/0999", 2), 2899);
  EXPECT_EQ(DateYear("01/01/1850", 2), 1850);
}

}  // namespace
