// Every double in one bundle, for tests that call a stage with an Env. The
// stage's file calls go through `recorded` to the memory file system `fs`,
// which sets up and inspects the files.
#pragma once

#include "platform/env.h"
#include "platform/testing/fake_clock.h"
#include "platform/testing/fake_console.h"
#include "platform/testing/fake_environment.h"
#include "platform/testing/memory_file_system.h"
#include "platform/testing/recording_file_system.h"
#include "platform/testing/recording_runner.h"

namespace tarnway {

struct TestEnv {
  MemoryFileSystem fs;
  RecordingFileSystem recorded{fs};
  FakeClock clock;
  FakeConsole console;
  RecordingRunner runner;
  FakeEnvironment environment;
  Env env{recorded, clock, console, runner, environment};
};

}  // namespace tarnway
