/*
 * Reads the local time through LocalDateTime and pauses with nanosleep; the constructor calls
 * tzset because localtime_r need not load TZ itself.
 */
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

void PosixClock::Pause(int milliseconds) {
  timespec left{milliseconds / 1000, static_cast<long>(milliseconds % 1000) * 1000000L};
  // An interrupted nanosleep stores the unslept time in left, so the next round waits only for the
  // rest.
  while (nanosleep(&left, &left) != 0) {
  }
}

}  // namespace tarnway
