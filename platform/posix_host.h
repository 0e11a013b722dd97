// The real host: every service bundled as the run receives it.
#pragma once

#include "platform/env.h"
#include "platform/posix_clock.h"
#include "platform/posix_console.h"
#include "platform/posix_environment.h"
#include "platform/posix_file_system.h"
#include "platform/posix_process_runner.h"

namespace tarnway {

struct PosixHost {
  PosixFileSystem fs;
  PosixClock clock;
  PosixConsole console;
  PosixProcessRunner runner;
  PosixEnvironment environment;
  Env env{fs, clock, console, runner, environment};
};

}  // namespace tarnway
