#include "platform/posix_clock.h"

#include <ctime>

#include "platform/local_time.h"

namespace tarnway {

PosixClock::PosixClock() { tzset(); }

DateTime PosixClock::Now() {
  DateTime when;
  (void)LocalDateTime(std::time(nullptr), &when);
  return when;
}

}  // namespace tarnway
