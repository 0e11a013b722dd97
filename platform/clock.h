#pragma once

namespace tarnway {

// A local date and time, as the system clock gives it.
struct DateTime {
  int year = 1980;
  int month = 1;
  int day = 1;
  int hour = 0;
  int minute = 0;
  int second = 0;
};

class Clock {
 public:
  virtual ~Clock() = default;
  virtual DateTime Now() = 0;
  // Lets `milliseconds` pass.
  virtual void Pause(int milliseconds) = 0;
};

}  // namespace tarnway
