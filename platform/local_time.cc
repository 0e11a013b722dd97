/*
 * Breaks a moment into local calendar fields through the reentrant localtime_r, writing the result
 * only after the conversion succeeded.
 */
#include "platform/local_time.h"

namespace tarnway {

bool LocalDateTime(std::time_t moment, DateTime* when) {
  std::tm local {};
  if (localtime_r(&moment, &local) == nullptr) return false;
  // tm counts years from 1900 and months from 0: 101 and 6 become 2001 and 7.
  when->year = local.tm_year + 1900;
  when->month = local.tm_mon + 1;
  when->day = local.tm_mday;
  when->hour = local.tm_hour;
  when->minute = local.tm_min;
  when->second = local.tm_sec;
  return true;
}

}  // namespace tarnway
