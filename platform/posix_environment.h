// Environment variables, the process number and the current directory.
#pragma once

#include <optional>
#include <string>

#include "platform/environment.h"

namespace tarnway {

class PosixEnvironment : public Environment {
 public:
  std::optional<std::string> Get(const std::string& name) override;
  long ProcessId() override;
  std::string CurrentDirectory() override;
};

}  // namespace tarnway
