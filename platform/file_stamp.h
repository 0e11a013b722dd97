// Packed MS-DOS file stamps: the date in the high 16 bits, the time in the
// low 16, local time at two-second resolution.
#pragma once

#include <cstdint>

#include "platform/clock.h"

namespace tarnway {

// Packs a local date and time into a file stamp (seconds at two-second
// resolution); a date before 1980 packs as 0.
std::uint32_t PackStamp(const DateTime& when);
DateTime UnpackStamp(std::uint32_t stamp);

}  // namespace tarnway
