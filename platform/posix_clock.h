// The host's clock in local time: the TZ variable applies, and libfaketime
// can set the date for whole runs of the tool.
#pragma once

#include "platform/clock.h"

namespace tarnway {

class PosixClock : public Clock {
 public:
  PosixClock();
  DateTime Now() override;
  void Pause(int milliseconds) override;
};

}  // namespace tarnway
