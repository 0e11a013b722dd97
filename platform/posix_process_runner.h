// Runs a program on a POSIX host the way a shell runs a command: no shell in
// between, the tool's standard files handed on, and interrupt and quit
// ignored by the tool while it waits, so that Ctrl-C reaches the program
// alone.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/process_runner.h"

namespace tarnway {

class PosixProcessRunner : public ProcessRunner {
 public:
  ProgramResult Run(const std::string& program, const std::vector<std::string>& args) override;
  // In a child process; done here when none can be started, and once more
  // here when the child ends without its result.
  std::unique_ptr<SideWork> StartBeside(SideWork::Function work) override;
};

}  // namespace tarnway
