#pragma once

#include <string>
#include <vector>

#include "platform/status.h"

namespace tarnway {

struct ProgramResult {
  // 0 when the program was started; otherwise the MS-DOS error number of
  // starting it (2 vanished, 5 not executable, 11 not a program).
  Status start_status = kOk;
  int exit_code = 0;     // valid when started and not signalled
  int signal = 0;        // non-zero when the program was ended by a signal
};

class ProcessRunner {
 public:
  virtual ~ProcessRunner() = default;
  // Runs `program` (a full path) with `args` as its argument vector (argv[1]
  // onward), without a shell, and waits for it to end.
  virtual ProgramResult Run(const std::string& program,
                            const std::vector<std::string>& args) = 0;
};

}  // namespace tarnway
