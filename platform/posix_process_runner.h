// Runs a program on a POSIX host the way a shell runs a command: no shell in
// between, the tool's standard files handed on, and interrupt and quit
// ignored by the tool while it waits, so that Ctrl-C reaches the program
// alone.
#pragma once

#include <string>
#include <vector>

#include "platform/process_runner.h"

namespace tarnway {

class PosixProcessRunner : public ProcessRunner {
 public:
  ProgramResult Run(const std::string& program, const std::vector<std::string>& args) override;
};

}  // namespace tarnway
