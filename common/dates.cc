#include "common/dates.h"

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

std::string TwoDigits(int value) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d", value);
  return buf;
}

}  // namespace

std::int32_t DayNumber(std::string_view date_text) {
  std::string_view rest = date_text;
  const std::string_view month = TakeField(rest);
  const std::string_view day = TakeField(rest);
  const std::uint16_t m = static_cast<std::uint16_t>(TextToInt(month));
  const std::uint16_t d = static_cast<std::uint16_t>(TextToInt(day));
  const std::uint16_t y = static_cast<std::uint16_t>(TextToInt(rest));
  const std::uint16_t m1 = static_cast<std::uint16_t>(m + 1);
  // Computed in 64 bits and wrapped to 32, as the 32-bit arithmetic the day
  // numbers are defined in would wrap for absurd months.
  const std::int64_t month_term = static_cast<std::int64_t>(m1) * 306001 / 10000;
  const std::int64_t year_term = static_cast<std::int64_t>(y) * 1461 / 4;
  const std::int64_t total = month_term + year_term - y / 400 + d - 64;
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(total));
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
