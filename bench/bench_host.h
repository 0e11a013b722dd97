// The host's services as the benchmark hands them to the library: the real
// file system, clock, runner and environment, and a console that drops the
// stages' lines so that no terminal's cost is timed.
#pragma once

#include "bench/null_console.h"
#include "platform/env.h"
#include "platform/posix_clock.h"
#include "platform/posix_environment.h"
#include "platform/posix_file_system.h"
#include "platform/posix_process_runner.h"

namespace tarnway::bench {

struct BenchHost {
  explicit BenchHost(FileSystem& file_system) : fs(file_system) {}
  BenchHost() : fs(posix_fs) {}
  PosixFileSystem posix_fs;
  FileSystem& fs;
  PosixClock clock;
  NullConsole console;
  PosixProcessRunner runner;
  PosixEnvironment environment;
  Env env{fs, clock, console, runner, environment};
};

}  // namespace tarnway::bench
