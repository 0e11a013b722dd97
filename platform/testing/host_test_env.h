// Every double of TestEnv but the file layer, which is the host's own: for
// tests of stages on real directories (a full disk, modification times).
#pragma once

#include "platform/env.h"
#include "platform/posix_file_system.h"
#include "platform/testing/fake_clock.h"
#include "platform/testing/fake_console.h"
#include "platform/testing/fake_environment.h"
#include "platform/testing/recording_runner.h"

namespace tarnway {

struct HostTestEnv {
  PosixFileSystem fs;
  FakeClock clock;
  FakeConsole console;
  RecordingRunner runner;
  FakeEnvironment environment;
  Env env{fs, clock, console, runner, environment};
};

}  // namespace tarnway
