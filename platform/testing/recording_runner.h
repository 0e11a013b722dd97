#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/process_runner.h"

namespace tarnway {

// Records every program it is asked to run and answers with a set result;
// an optional action stands in for what the program would have done.
class RecordingRunner : public ProcessRunner {
 public:
  struct Call {
    std::string program;
    std::vector<std::string> args;
  };

  ProgramResult Run(const std::string& program, const std::vector<std::string>& args) override {
    calls_.push_back({program, args});
    if (action_) action_(calls_.back());
    return result_;
  }

  void SetResult(ProgramResult result) { result_ = result; }
  void SetAction(std::function<void(const Call&)> action) { action_ = std::move(action); }
  const std::vector<Call>& calls() const { return calls_; }

 private:
  std::vector<Call> calls_;
  ProgramResult result_;
  std::function<void(const Call&)> action_;
};

}  // namespace tarnway
