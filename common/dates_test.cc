/*
 * Checks the day-number formula against fixed values, then its month terms, its steps across month
 * and year ends and its reading of odd fields, and last the date, time and stamp texts. Many
 * expectations compare two day numbers instead of naming one, since only differences carry
 * meaning. The clock tests run on a fake clock, so their results do not depend on the day of the
 * run.
 */
#include "common/dates.h"

#include <string>

#include <gtest/gtest.h>

#include "platform/testing/fake_clock.h"

namespace tarnway {
namespace {

// For 01-01-1993 the month term is 2 * 306001 / 10000 = 61 and the year term 1993 * 1461 / 4 =
// 727943; less 1993 / 400 = 4, plus day 1, less 64, that is 727937.
TEST(DayNumberTest, WorkedValues) {
  const struct {
    const char* date;
    std::int32_t expected;
  } cases[] = {
      {"01-01-1993", 727937},
      {"12-31-1993", 728303},
      {"01-01-1994", 728302},
      {"01-01-2000", 730493},
      // Texts that are no dates still give a number: a text without "-" is
      // all year, so "12/25/1993" and the empty text are month 0, day 0,
      // year 0.
      {"12/25/1993", -34},
      {"", -34},
      {"1993", 727905},
  };
  for (const auto& c : cases) EXPECT_EQ(DayNumber(c.date), c.expected) << c.date;
}

TEST(DayNumberTest, MonthTermsHaveNoCorrectionForJanuaryAndFebruary) {
  const int terms[] = {61, 91, 122, 153, 183, 214, 244, 275, 306, 336, 367, 397};
  // January's own term is 61, so without it the base holds just the year, the day and the
  // constant, and each difference below is a bare month term.
  const std::int32_t base = DayNumber("01-01-2000") - 61;
  for (int month = 1; month <= 12; ++month) {
    char date[16];
    std::snprintf(date, sizeof date, "%02d-01-2000", month);
    EXPECT_EQ(DayNumber(date) - base, terms[month - 1]) << date;
  }
}

TEST(DayNumberTest, DifferencesAcrossMonthAndYearEnds) {
  // The rises are not calendar days: from 02-28-1994 to 03-01-1994 the month term goes from 91 to
  // 122 and the day drops by 27, which gives 4.
  const struct {
    const char* from;
    const char* to;
    std::int32_t rise;
  } cases[] = {
      {"01-31-1994", "02-01-1994", 0},
      {"02-28-1994", "03-01-1994", 4},
      {"02-29-1996", "03-01-1996", 3},
      {"12-31-1993", "01-01-1994", -1},
      {"12-31-1995", "01-01-1996", 0},
      {"12-31-1999", "01-01-2000", -1},
      {"12-20-2018", "01-05-2019", 14},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DayNumber(c.to) - DayNumber(c.from), c.rise) << c.from << " to " << c.to;
  }
}

TEST(DayNumberTest, BlanksAroundFieldsAreIgnoredOtherCharactersZeroTheField) {
  EXPECT_EQ(DayNumber(" 3 - 5 -1994"), DayNumber("03-05-1994"));
  EXPECT_EQ(DayNumber("03-05- 1994 "), DayNumber("03-05-1994"));
  EXPECT_EQ(DayNumber("03-0x-1994"), DayNumber("03-00-1994"));
  EXPECT_EQ(DayNumber("03-05-1994"), DayNumber("03-00-1994") + 5);
  // A two-digit year is taken as it stands; no century is put in front.
  EXPECT_EQ(DayNumber("03-05-94"), DayNumber("03-05-0094"));
}

TEST(DayNumberTest, FieldsKeepTheirLow16Bits) {
  EXPECT_EQ(DayNumber("65537-01-2000"), DayNumber("01-01-2000"));
  // 65535 + 1 is 0 in 16 bits: a month term of 0, where month 0 has 30.
  EXPECT_EQ(DayNumber("65535-01-2000"), DayNumber("00-01-2000") - 30);
  // 67536 - 65536 = 2000.
  EXPECT_EQ(DayNumber("01-01-67536"), DayNumber("01-01-2000"));
}

TEST(DateTextTest, TodayAndNowFromTheClock) {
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
  // A stamp of 0 still gives a text, with month and day 00.
  EXPECT_EQ(FileStampText(0).date, "00-00-1980");
  EXPECT_EQ(FileStampText(0).time, "00:00");
  EXPECT_EQ(FileStampText(PackStamp({2107, 12, 31, 0, 0, 0})).date, "12-31-2107");
}

TEST(WithoutCenturyTest, DropsTheTwoCenturyDigits) {
  EXPECT_EQ(WithoutCentury("03-05-1994"), "03-05-94");
  EXPECT_EQ(WithoutCentury("1994"), "94");
  EXPECT_EQ(WithoutCentury("994"), "994");
}

}  // namespace
}  // namespace tarnway
