#pragma once

#include "platform/clock.h"

namespace tarnway {

// A clock that says what the test sets.
class FakeClock : public Clock {
 public:
  explicit FakeClock(DateTime now = {1994, 3, 5, 12, 0, 0}) : now_(now) {}
  DateTime Now() override { return now_; }
  void Set(DateTime now) { now_ = now; }
  // Pauses pass at once; their sum is kept.
  void Pause(int milliseconds) override { paused_ += milliseconds; }
  long long paused() const { return paused_; }

 private:
  DateTime now_;
  long long paused_ = 0;
};

}  // namespace tarnway
