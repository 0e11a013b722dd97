// Date texts (MM-DD-YYYY), time texts (HH:MM), day numbers and the texts of
// packed file stamps. Every age rule compares day numbers.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/clock.h"
#include "platform/file_stamp.h"

namespace tarnway {

// The day count of a date text. Not calendar-exact: only differences and
// comparisons between day numbers mean anything. Never fails.
std::int32_t DayNumber(std::string_view date_text);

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
