// Every double in one bundle, for tests that call a stage with an Env.
#pragma once

#include "platform/env.h"
#include "platform/testing/fake_clock.h"
#include "platform/testing/fake_console.h"
#include "platform/testing/fake_environment.h"
#include "platform/testing/memory_file_system.h"
#include "platform/testing/recording_runner.h"

namespace tarnway {

struct TestEnv {
  MemoryFileSystem fs;
  FakeClock clock;
  FakeConsole console;
  RecordingRunner runner;
  FakeEnvironment environment;
  Env env{fs, clock, console, runner, environment};
};

}  // namespace tarnway
