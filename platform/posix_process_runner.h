// Runs a program on a POSIX host much as a shell runs a command: no shell in
// between (posix_spawn), the tool's standard output and error handed on, and
// interrupt and quit ignored by the tool while it waits, so that Ctrl-C
// reaches the program alone. Its standard input is /dev/null: an archiver
// never reads the keys meant for the tool's questions.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/process_runner.h"

namespace tarnway {

class PosixProcessRunner : public ProcessRunner {
 public:
  ProgramResult Run(const std::string& program, const std::vector<std::string>& args) override;
  // On a thread of its own; done here when none can be had.
  std::unique_ptr<SideWork> StartBeside(SideWork::Function work) override;
};

}  // namespace tarnway
