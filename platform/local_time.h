// Moments of the host (seconds since the epoch) as dates and times of its
// local time zone.
#pragma once

#include <ctime>

#include "platform/clock.h"

namespace tarnway {

// The local date and time of `moment`; false, with `when` left as it was,
// when the host cannot give them.
bool LocalDateTime(std::time_t moment, DateTime* when);

}  // namespace tarnway
