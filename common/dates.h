// Date texts (MM-DD-YYYY), time texts (HH:MM), day numbers and the texts of
// packed file stamps. Every age rule compares day numbers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/clock.h"
#include "platform/file_stamp.h"

namespace tarnway {

// The day count of a date text MM-DD-YYYY: the days of the Gregorian
// calendar, leap years included, so that a difference of day numbers is the
// number of days between two dates (01-01-1994 is day 728302). The fields
// are the texts before the first "-", before the next and the rest, each
// read as TextToInt reads a number and kept to its low 16 bits; a text that
// is no date still gives a day (a month or day out of its range runs on
// into the next ones). The year is the year as written: a caller that holds
// a two-digit year gives it its century first (WithCentury). Never fails.
std::int32_t DayNumber(std::string_view date_text);

// MM-DD-YY (a message header's date) as MM-DD-YYYY, the century taken from
// the tens digit of the year as the age of every message is read: "9" is
// 19YY, anything else 20YY. Characters after the eighth are kept.
std::string WithCentury(std::string_view date);

// The day number of MM-DD-YY (a message header's date) with its century as
// WithCentury gives it: DayNumber(WithCentury(date)), for any text.
std::int32_t ShortDateDayNumber(std::string_view date);

// A date as packets and people write it, month, day and year: one or two
// digits of month and of day, two or four digits of year, separated by "-"
// or "/", blanks around it allowed ("04-08-24", "4/8/2024"). A two-digit
// year gets its century as WithCentury gives it. The date text MM-DD-YYYY
// of a day the calendar has, or none.
std::optional<std::string> CalendarDateText(std::string_view text);
// HH:MM or HH:MM:SS (one or two digits of hour), blanks around it allowed,
// as HH:MM:SS; none for anything else or a time no clock shows.
std::optional<std::string> ClockTimeText(std::string_view text);

std::string DateText(const DateTime& when);   // MM-DD-YYYY
std::string TimeText(const DateTime& when);   // HH:MM
std::string TodayDateText(Clock& clock);
std::string CurrentTimeText(Clock& clock);

struct StampTexts {
  std::string date;  // MM-DD-YYYY
  std::string time;  // HH:MM
};
StampTexts FileStampText(std::uint32_t stamp);

// Removes the two characters just before the last two: MM-DD-YYYY becomes
// MM-DD-YY. Texts of fewer than four characters are returned unchanged.
std::string WithoutCentury(std::string_view date_text);

}  // namespace tarnway
