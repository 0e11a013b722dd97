// The process entry, apart from the host it runs on: what the tool does with
// its command line.
#pragma once

#include "platform/env.h"

namespace tarnway {

// With no argument at all, returns 0 and writes nothing. Otherwise writes the
// start-up banner and handles the archive (argument 1) with the work
// directory (argument 2, or "" when absent). Returns the process's exit code;
// a stop of the run is thrown as a RunStop.
int RunTarnway(Env& env, int argc, char** argv);

}  // namespace tarnway
