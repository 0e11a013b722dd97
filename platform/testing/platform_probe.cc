// Prints what the host clock says, one item a line: today's date text and
// the current time text. Tests run it under libfaketime.
#include <cstdio>

#include "platform/posix_clock.h"

int main() {
  tarnway::PosixClock clock;
  const tarnway::DateTime now = clock.Now();
  std::printf("%02d-%02d-%04d\n%02d:%02d\n", now.month, now.day, now.year, now.hour,
              now.minute);
  return 0;
}
