// The bundle of host services that every stage receives.
#pragma once

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/environment.h"
#include "platform/file_system.h"
#include "platform/process_runner.h"

namespace tarnway {

struct Env {
  FileSystem& fs;
  Clock& clock;
  Console& console;
  ProcessRunner& runner;
  Environment& environment;
};

}  // namespace tarnway
