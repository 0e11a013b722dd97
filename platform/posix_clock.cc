#include "platform/posix_clock.h"

#include <ctime>

namespace tarnway {

PosixClock::PosixClock() { tzset(); }

DateTime PosixClock::Now() {
  const std::time_t now = std::time(nullptr);
  std::tm local {};
  DateTime when;
  if (localtime_r(&now, &local) == nullptr) return when;
  when.year = local.tm_year + 1900;
  when.month = local.tm_mon + 1;
  when.day = local.tm_mday;
  when.hour = local.tm_hour;
  when.minute = local.tm_min;
  when.second = local.tm_sec;
  return when;
}

}  // namespace tarnway
