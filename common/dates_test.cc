/*
 * Checks the date and time text functions against tables of worked values and, where a bare number
 * would say little, against each other: two texts for the same day must give the same day number.
 * The calendar count is pinned first, since later tests use DayNumber as the yardstick for
 * two-digit years and for today's date. Rejected texts stand beside accepted ones for the parsers,
 * and the current time comes from a FakeClock, so results do not depend on the day of the run.
 */
#include "common/dates.h"

#include <string>

#include <gtest/gtest.h>

#include "platform/testing/fake_clock.h"

namespace tarnway {
namespace {

TEST(DayNumberTest, WorkedValues) {
  // The empty text gives month index -1, December of the year before year 0; its day 0 is November
  // 30, 92 days before 03-01-0000, and 68 - 92 = -24.
  const struct {
    const char* date;
    std::int32_t expected;
  } cases[] = {
      {"01-01-1993", 727937},
      {"12-31-1993", 728301},
      {"01-01-1994", 728302},
      {"01-01-2000", 730493},
      {"03-01-2025", 739684},
      // Texts that are no dates still give a number: a text without "-" is
      // all year, so "12/25/1993" and the empty text are month 0, day 0,
      // year 0 (the 30th of November of the year before), "1993" is
      // 11-30-1992.
      {"12/25/1993", -24},
      {"", -24},
      {"1993", 727905},
  };
  for (const auto& c : cases) EXPECT_EQ(DayNumber(c.date), c.expected) << c.date;
}

// Day numbers count the days of the calendar: the difference of two is
// the days between them, across month ends, year ends and leap days.
TEST(DayNumberTest, DifferencesAreCalendarDays) {
  // 1900 has no leap day and 2000 has one, so the same two dates lie 1 and 2 days apart. The long
  // spans check that rule in sum: 100 * 365 + 24 = 36524 and 400 * 365 + 97 = 146097.
  const struct {
    const char* from;
    const char* to;
    std::int32_t days;
  } cases[] = {
      {"02-27-2025", "03-01-2025", 2},
      {"01-31-1994", "02-01-1994", 1},
      {"02-28-1994", "03-01-1994", 1},
      {"02-28-1996", "02-29-1996", 1},
      {"02-29-1996", "03-01-1996", 1},
      {"02-28-1900", "03-01-1900", 1},
      {"02-28-2000", "03-01-2000", 2},
      {"12-31-1993", "01-01-1994", 1},
      {"12-31-1999", "01-01-2000", 1},
      {"12-31-2024", "01-01-2025", 1},
      {"12-20-2018", "01-05-2019", 16},
      {"01-01-2024", "01-01-2025", 366},
      {"01-01-2025", "01-01-2026", 365},
      {"01-01-1801", "01-01-1901", 36524},
      {"01-01-2000", "01-01-2400", 146097},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DayNumber(c.to) - DayNumber(c.from), c.days) << c.from << " to " << c.to;
  }
}

TEST(DayNumberTest, FieldsOutOfTheirRangeRunOnIntoTheNextMonthsAndYears) {
  EXPECT_EQ(DayNumber("13-01-2025"), DayNumber("01-01-2026"));
  EXPECT_EQ(DayNumber("00-01-2026"), DayNumber("12-01-2025"));
  EXPECT_EQ(DayNumber("02-30-2025"), DayNumber("03-02-2025"));
  EXPECT_EQ(DayNumber("03-00-2025"), DayNumber("02-28-2025"));
  // Year 0 is a leap year, hence 366. Its January counts with the March-based year -1, so this
  // also exercises the rounding down of a negative year to its 400-year cycle.
  EXPECT_EQ(DayNumber("01-00-0000"), DayNumber("12-31-0000") - 366);
}

TEST(DayNumberTest, BlanksAroundFieldsAreIgnoredOtherCharactersZeroTheField) {
  EXPECT_EQ(DayNumber(" 3 - 5 -1994"), DayNumber("03-05-1994"));
  EXPECT_EQ(DayNumber("03-05- 1994 "), DayNumber("03-05-1994"));
  EXPECT_EQ(DayNumber("03-0x-1994"), DayNumber("03-00-1994"));
  EXPECT_EQ(DayNumber("03-05-1994"), DayNumber("03-00-1994") + 5);
  // DayNumber adds no century: "94" is the year 94.
  EXPECT_EQ(DayNumber("03-05-94"), DayNumber("03-05-0094"));
}

// The excess over 65536 is what counts: 65537 is month 1, 65567 is day 31 and 67536 is the year
// 2000.
TEST(DayNumberTest, FieldsKeepTheirLow16Bits) {
  EXPECT_EQ(DayNumber("65537-01-2000"), DayNumber("01-01-2000"));
  EXPECT_EQ(DayNumber("01-65567-2000"), DayNumber("01-31-2000"));
  EXPECT_EQ(DayNumber("01-01-67536"), DayNumber("01-01-2000"));
  // The largest fields stay in range: 65535 months past the year 65535.
  EXPECT_GT(DayNumber("65535-65535-65535"), DayNumber("12-31-65535"));
}

TEST(WithCenturyTest, TheTensDigitOfTheYearGivesTheCentury) {
  EXPECT_EQ(WithCentury("03-05-94"), "03-05-1994");
  EXPECT_EQ(WithCentury("03-05-99"), "03-05-1999");
  EXPECT_EQ(WithCentury("03-05-00"), "03-05-2000");
  EXPECT_EQ(WithCentury("04-08-24"), "04-08-2024");
  // Only a tens digit of 9 means 19YY, so 89 lands in 2089; there is no sliding window around
  // today.
  EXPECT_EQ(WithCentury("03-05-89"), "03-05-2089");
  EXPECT_EQ(WithCentury("xx-yy-zz"), "xx-yy-20zz");
}

// The header date read in place counts the same day as the text with its
// century would, for the usual dates and for texts the fast reading leaves
// to DayNumber (blanks, one-digit fields, signs, hex, no dashes).
TEST(ShortDateDayNumberTest, CountsAsTheDateWithItsCentury) {
  // The fast reading checks for digits, not ranges, so 13-40-26 and 00-00-00 are read in place too
  // and must run on exactly as DayNumber lets them.
  const char* cases[] = {"03-05-94", "12-31-99", "01-01-00", "02-29-24", "04-08-24", "13-40-26",
                         "00-00-00", " 3-05-26", "3-5-26  ", "03-05- 6", "+3-05-26", "$A-05-26",
                         "03/05/26", "ab-cd-ef", "", "03-05-2026", "03-05-26x"};
  for (const char* date : cases) {
    EXPECT_EQ(ShortDateDayNumber(date), DayNumber(WithCentury(date))) << '"' << date << '"';
  }
  EXPECT_EQ(ShortDateDayNumber("01-01-94"), 728302);
  EXPECT_EQ(ShortDateDayNumber("03-01-24") - ShortDateDayNumber("02-28-24"), 2);
}

TEST(CalendarDateTextTest, DatesAsPacketsAndPeopleWriteThem) {
  // Both separators must be the same character, which rules out 04/08-2024, and a year of three
  // digits is refused although two and four pass. The day is checked against its month only after
  // the century is known, as February 29 depends on the full year.
  const struct {
    const char* text;
    const char* date;  // empty: none
  } cases[] = {
      {"05-17-1994", "05-17-1994"}, {"04-08-24", "04-08-2024"}, {"04-08-94", "04-08-1994"},
      {"4-8-2024", "04-08-2024"},   {"4/8/24", "04-08-2024"},   {" 02-29-2024 ", "02-29-2024"},
      {"02-29-2025", ""},           {"02-29-1900", ""},         {"02-29-2000", "02-29-2000"},
      {"13-01-2024", ""},           {"00-01-2024", ""},         {"01-00-2024", ""},
      {"04-31-2024", ""},           {"04-08-024", ""},          {"04-08-", ""},
      {"04/08-2024", ""},           {"04-08-2024,1", ""},       {"", ""},
      {"0408 2024", ""},            {"001-08-2024", ""},        {"+4-08-2024", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(CalendarDateText(c.text).value_or(""), c.date);
  }
}

TEST(ClockTimeTextTest, TimesWithAndWithoutSeconds) {
  // Only the hour may have one digit, so 9:05 passes but 12:5 and 12:30:4 do not. Absent seconds
  // become 00.
  const struct {
    const char* text;
    const char* time;  // empty: none
  } cases[] = {
      {"21:30:45", "21:30:45"}, {"10:43", "10:43:00"}, {"9:05", "09:05:00"},
      {" 00:00:00 ", "00:00:00"}, {"24:00", ""},      {"12:60", ""},
      {"12:30:60", ""},         {"12:5", ""},          {"12:30 and more", ""},
      {"", ""},                 {"1230", ""},          {"12:30:4", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ClockTimeText(c.text).value_or(""), c.time);
  }
}

TEST(DateTextTest, TodayAndNowFromTheClock) {
  // The 59 seconds are dropped, not rounded up to 08:06.
  FakeClock clock({2001, 7, 9, 8, 5, 59});
  EXPECT_EQ(TodayDateText(clock), "07-09-2001");
  EXPECT_EQ(CurrentTimeText(clock), "08:05");
  clock.Set({1999, 12, 31, 23, 59, 0});
  EXPECT_EQ(TodayDateText(clock), "12-31-1999");
  EXPECT_EQ(CurrentTimeText(clock), "23:59");
  EXPECT_EQ(DayNumber(TodayDateText(clock)), DayNumber("12-31-1999"));
}

TEST(FileStampTextTest, DateAndTimeOfAPackedStamp) {
  const std::uint32_t stamp = PackStamp({1994, 3, 5, 23, 59, 58});
  EXPECT_EQ(FileStampText(stamp).date, "03-05-1994");
  EXPECT_EQ(FileStampText(stamp).time, "23:59");
  // A zero stamp has month 0 and day 0, and DateText prints the fields as they are without
  // checking them.
  EXPECT_EQ(FileStampText(0).date, "00-00-1980");
  EXPECT_EQ(FileStampText(0).time, "00:00");
  EXPECT_EQ(FileStampText(PackStamp({2107, 12, 31, 0, 0, 0})).date, "12-31-2107");
}

// The cut is made by position from the end, not by looking for a date, so a bare 1994 becomes 94
// and three characters are too few to cut.
TEST(WithoutCenturyTest, DropsTheTwoCenturyDigits) {
  EXPECT_EQ(WithoutCentury("03-05-1994"), "03-05-94");
  EXPECT_EQ(WithoutCentury("1994"), "94");
  EXPECT_EQ(WithoutCentury("994"), "994");
}

}  // namespace
}  // namespace tarnway
