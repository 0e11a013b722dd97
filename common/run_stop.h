// The two ways a run ends early without returning a status to the run driver:
// the run-time error stop (an I/O error that nothing handles) and the quiet
// stop with exit code 0 when a buffer cannot be had. Both are thrown as a
// RunStop and caught only by the process entry, so that tests can call a
// stage and observe the stop.
#pragma once

#include <string_view>

#include "platform/console.h"
#include "platform/status.h"

namespace tarnway {

struct RunStop {
  int exit_code;
};

// Writes "Runtime error N" to standard error and ends the run with exit code
// N (its low 8 bits). Nothing after the call runs and no file is cleaned up.
[[noreturn]] void StopWithRuntimeError(Console& console, Status error);

// Writes `line` to the console as a whole line and ends the run with exit
// code 0.
[[noreturn]] void StopWithMessage(Console& console, std::string_view line);

}  // namespace tarnway
