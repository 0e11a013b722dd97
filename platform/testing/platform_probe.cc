// Prints what the host clock and environment say, one item a line: today's
// date text, the current time text and the executable's own path. Tests run
// it under libfaketime, from unusual places and by unusual argv[0] values.
#include <cstdio>

#include "platform/posix_clock.h"
#include "platform/posix_environment.h"

int main(int argc, char** argv) {
  tarnway::PosixClock clock;
  tarnway::PosixEnvironment environment(argc > 0 ? argv[0] : "");
  const tarnway::DateTime now = clock.Now();
  std::printf("%02d-%02d-%04d\n%02d:%02d\n%s\n", now.month, now.day, now.year, now.hour,
              now.minute, environment.ExecutablePath().c_str());
  return 0;
}
