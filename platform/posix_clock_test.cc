/*
 * Checks PosixClock's local time in two ways: a probe process runs under faketime with set dates,
 * and clocks in this process read the time under two different zones.
 */
#include "platform/posix_clock.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/testing/address_sanitizer.h"
#include "platform/testing/capture_output.h"
#include "platform/testing/scoped_time_zone.h"

namespace tarnway {
namespace {

// The probe prints TodayDateText and CurrentTimeText of a PosixClock.
TEST(PosixClockTest, LibfaketimeSetsTheDateOfAWholeProcess) {
  if (kAddressSanitizer) {
    GTEST_SKIP() << "libfaketime deadlocks while the AddressSanitizer runtime starts";
  }
  const struct {
    const char* faked;
    const char* expected;
  } cases[] = {
      {"2001-07-09 08:05:00", "07-09-2001\n08:05\n"},
      {"1999-12-31 23:59:30", "12-31-1999\n23:59\n"},
      {"2019-01-05 00:00:00", "01-05-2019\n00:00\n"},
  };
  for (const auto& c : cases) {
    const CapturedRun run =
        CaptureOutput({"faketime", c.faked, PLATFORM_PROBE}, {"TZ=UTC0"});
    ASSERT_FALSE(run.timed_out) << c.faked;
    ASSERT_EQ(run.exit_code, 0) << "faketime (Debian package faketime) must be installed";
    EXPECT_EQ(run.output.substr(0, 17), c.expected) << c.faked;
  }
}

TEST(PosixClockTest, NowIsInTheLocalTimeZone) {
  // Five hours apart, unless the hour turned between the two readings.
  for (int attempt = 0; attempt < 3; ++attempt) {
    DateTime utc, est;
    {
      // The clock is constructed inside the scope so that its tzset runs while this zone is in
      // force.
      ScopedTimeZone zone("UTC0");
      utc = PosixClock().Now();
    }
    {
      ScopedTimeZone zone("EST5");
      est = PosixClock().Now();
    }
    if (utc.minute != est.minute) continue;
    // Adding 24 handles a date change between the zones: 2 in UTC and 21 in EST give (2 - 21 + 24)
    // % 24 = 5.
    EXPECT_EQ((utc.hour - est.hour + 24) % 24, 5);
    return;
  }
  FAIL() << "the minute changed at every reading";
}

}  // namespace
}  // namespace tarnway
