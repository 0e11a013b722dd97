// Calls a stage the way the process entry does: a RunStop it throws becomes
// the status the run would exit with, so that a test can compare every way a
// stage ends as a status.
#pragma once

#include <cstdint>

#include "common/run_stop.h"
#include "platform/status.h"

namespace tarnway {

template <typename Stage>
Status StatusOrRunStop(Stage&& stage) {
  try {
    return stage();
  } catch (const RunStop& stop) {
    return Status(static_cast<std::int16_t>(stop.exit_code));
  }
}

}  // namespace tarnway
