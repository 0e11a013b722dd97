#include "common/dates.h"

#include <algorithm>
#include <cstdio>

#include "common/text.h"

namespace tarnway {

namespace {

// Takes the text before the first "-" and removes it with the "-"; with no
// "-" the field is empty and nothing is removed.
std::string_view TakeField(std::string_view& rest) {
  const std::size_t dash = rest.find('-');
  if (dash == std::string_view::npos) return {};
  std::string_view field = rest.substr(0, dash);
  rest.remove_prefix(dash + 1);
  return field;
}

// The century of a two-digit year, by its tens digit: the nineties are the
// 1990s, every other year lies in the 2000s.
constexpr int CenturyOf(char tens_digit) { return tens_digit == '9' ? 1900 : 2000; }

// The day number of 03-01-0000, which puts 01-01-1994 on day 728302.
constexpr std::int64_t kDayOfMarchFirstOfYearZero = 68;

std::string TwoDigits(int value) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d", value);
  return buf;
}

}  // namespace

namespace {

// The day count of month `m`, day `d` of year `y` as numbers.
std::int32_t CalendarDay(std::int64_t y, std::int64_t m, std::int64_t d) {
  // A month past December runs on into the years after, month 0 is the
  // December before, and a day past its month's end into the months after:
  // every text gives a day, and whole dates their place in the calendar.
  const std::int64_t months = y * 12 + m - 1;
  std::int64_t year = months >= 0 ? months / 12 : (months - 11) / 12;
  const std::int64_t month_of_year = months - year * 12 + 1;  // 1 to 12
  // Days from 03-01-0000 (March first, so that a leap day ends its year),
  // counted in the 400-year cycles of the Gregorian calendar.
  year -= month_of_year <= 2 ? 1 : 0;
  const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
  const std::int64_t year_of_era = year - era * 400;
  const std::int64_t day_of_year =
      (153 * (month_of_year + (month_of_year > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const std::int64_t day_of_era =
      year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  return static_cast<std::int32_t>(era * 146097 + day_of_era + kDayOfMarchFirstOfYearZero);
}

// The value of two decimal digits; -1 when either is none.
int DigitPair(char tens, char ones) {
  if (tens < '0' || tens > '9' || ones < '0' || ones > '9') return -1;
  return (tens - '0') * 10 + (ones - '0');
}

}  // namespace

std::int32_t DayNumber(std::string_view date_text) {
  std::string_view rest = date_text;
  const std::string_view month = TakeField(rest);
  const std::string_view day = TakeField(rest);
  const std::uint16_t m = static_cast<std::uint16_t>(TextToInt(month));
  const std::uint16_t d = static_cast<std::uint16_t>(TextToInt(day));
  const std::uint16_t y = static_cast<std::uint16_t>(TextToInt(rest));
  return CalendarDay(y, m, d);
}

std::int32_t ShortDateDayNumber(std::string_view date) {
  // The repack ages every message of the base by its header's date, so the
  // common form, two digits on each side of the dashes, is read in place.
  if (date.size() == 8 && date[2] == '-' && date[5] == '-') {
    const int month = DigitPair(date[0], date[1]);
    const int day = DigitPair(date[3], date[4]);
    const int year = DigitPair(date[6], date[7]);
    if (month >= 0 && day >= 0 && year >= 0) {
      return CalendarDay(CenturyOf(date[6]) + year, month, day);
    }
  }
  return DayNumber(WithCentury(date));
}

std::string WithCentury(std::string_view date) {
  std::string text(date.substr(0, 6));
  text += std::to_string(CenturyOf(date.size() > 6 ? date[6] : ' ') / 100);
  text += date.substr(std::min<std::size_t>(6, date.size()));
  return text;
}

namespace {

// The value of `text` when it is `min_digits` to `max_digits` decimal
// digits; -1 otherwise.
int Digits(std::string_view text, std::size_t min_digits, std::size_t max_digits) {
  if (text.size() < min_digits || text.size() > max_digits) return -1;
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return -1;
    value = value * 10 + (c - '0');
  }
  return value;
}

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

}  // namespace

std::optional<std::string> CalendarDateText(std::string_view text) {
  text = Blankless(text);
  const std::size_t first = text.find_first_of("-/");
  if (first == std::string_view::npos) return std::nullopt;
  const char separator = text[first];
  const std::size_t second = text.find(separator, first + 1);
  if (second == std::string_view::npos) return std::nullopt;
  const int month = Digits(text.substr(0, first), 1, 2);
  const int day = Digits(text.substr(first + 1, second - first - 1), 1, 2);
  const std::string_view year_text = text.substr(second + 1);
  int year = Digits(year_text, 2, 4);
  if (month < 1 || month > 12 || day < 1 || year < 0 || year_text.size() == 3) {
    return std::nullopt;
  }
  if (year_text.size() == 2) year += CenturyOf(year_text[0]);
  if (day > DaysInMonth(year, month)) return std::nullopt;
  return DateText(DateTime{year, month, day, 0, 0, 0});
}

std::optional<std::string> ClockTimeText(std::string_view text) {
  text = Blankless(text);
  const std::size_t colon = text.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  const int hour = Digits(text.substr(0, colon), 1, 2);
  std::string_view rest = text.substr(colon + 1);
  const std::size_t second_colon = rest.find(':');
  const int minute = Digits(rest.substr(0, second_colon), 2, 2);
  const int second =
      second_colon == std::string_view::npos ? 0 : Digits(rest.substr(second_colon + 1), 2, 2);
  if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59) {
    return std::nullopt;
  }
  return TwoDigits(hour) + ":" + TwoDigits(minute) + ":" + TwoDigits(second);
}

std::string DateText(const DateTime& when) {
  char year[16];
  std::snprintf(year, sizeof year, "%04d", when.year);
  return TwoDigits(when.month) + "-" + TwoDigits(when.day) + "-" + year;
}

std::string TimeText(const DateTime& when) {
  return TwoDigits(when.hour) + ":" + TwoDigits(when.minute);
}

std::string TodayDateText(Clock& clock) { return DateText(clock.Now()); }

std::string CurrentTimeText(Clock& clock) { return TimeText(clock.Now()); }

StampTexts FileStampText(std::uint32_t stamp) {
  const DateTime when = UnpackStamp(stamp);
  return {DateText(when), TimeText(when)};
}

std::string WithoutCentury(std::string_view date_text) {
  std::string text(date_text);
  if (text.size() >= 4) text.erase(text.size() - 4, 2);
  return text;
}

}  // namespace tarnway
