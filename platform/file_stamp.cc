/*
 * Converts between a DateTime and a packed 32-bit stamp by shifting each field to its place: year
 * from 1980, month and day above, hour, minute and half the seconds below. Packing masks nothing,
 * so month, day and time must already be in range.
 */
#include "platform/file_stamp.h"

namespace tarnway {

DateTime UnpackStamp(std::uint32_t stamp) {
  const std::uint32_t date = stamp >> 16;
  const std::uint32_t time = stamp & 0xFFFF;
  DateTime when;
  when.year = 1980 + static_cast<int>((date >> 9) & 0x7F);
  when.month = static_cast<int>((date >> 5) & 0x0F);
  when.day = static_cast<int>(date & 0x1F);
  when.hour = static_cast<int>((time >> 11) & 0x1F);
  when.minute = static_cast<int>((time >> 5) & 0x3F);
  when.second = static_cast<int>(time & 0x1F) * 2;
  return when;
}

std::uint32_t PackStamp(const DateTime& when) {
  if (when.year < 1980) return 0;
  // The year has seven bits, so 2150 is held at 127 and reads back as 2107.
  const int year = when.year > 1980 + 127 ? 127 : when.year - 1980;
  const std::uint32_t date = (static_cast<std::uint32_t>(year) << 9) |
                             (static_cast<std::uint32_t>(when.month) << 5) |
                             static_cast<std::uint32_t>(when.day);
  const std::uint32_t time = (static_cast<std::uint32_t>(when.hour) << 11) |
                             (static_cast<std::uint32_t>(when.minute) << 5) |
                             static_cast<std::uint32_t>(when.second / 2);
  return (date << 16) | time;
}

}  // namespace tarnway
