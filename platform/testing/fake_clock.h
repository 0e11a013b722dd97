#pragma once

#include "platform/clock.h"

namespace tarnway {

// A clock that says what the test sets.
class FakeClock : public Clock {
 public:
  explicit FakeClock(DateTime now = {1994, 3, 5, 12, 0, 0}) : now_(now) {}
  DateTime Now() override { return now_; }
  void Set(DateTime now) { now_ = now; }

 private:
  DateTime now_;
};

}  // namespace tarnway
