#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>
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

// Work that produces a few bytes, done beside the caller: Finish waits for it
// and gives its status and what it produced.
class SideWork {
 public:
  using Function = std::function<Status(std::string* result)>;
  virtual ~SideWork() = default;
  virtual Status Finish(std::string* result) = 0;
};

class ProcessRunner {
 public:
  virtual ~ProcessRunner() = default;
  // Runs `program` (a full path) with `args` as its argument vector (argv[1]
  // onward), without a shell, and waits for it to end.
  virtual ProgramResult Run(const std::string& program,
                            const std::vector<std::string>& args) = 0;

  // Starts `work` beside the caller and returns. The host runs it on a
  // thread of its own while the caller goes on (running a program, say), so
  // `work` may touch only what the caller leaves alone until Finish. Here it
  // is simply done before this returns.
  virtual std::unique_ptr<SideWork> StartBeside(SideWork::Function work);
};

// Side work done at once: Finish gives what it produced then.
class DoneSideWork : public SideWork {
 public:
  explicit DoneSideWork(const Function& work) : status_(work(&result_)) {}
  Status Finish(std::string* result) override {
    *result = std::move(result_);
    return status_;
  }

 private:
  std::string result_;
  Status status_;
};

inline std::unique_ptr<SideWork> ProcessRunner::StartBeside(SideWork::Function work) {
  return std::make_unique<DoneSideWork>(work);
}

}  // namespace tarnway
