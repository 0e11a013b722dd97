#pragma once

#include <optional>
#include <string>

namespace tarnway {

class Environment {
 public:
  virtual ~Environment() = default;
  virtual std::optional<std::string> Get(const std::string& name) = 0;
  // The full path of the running executable.
  virtual std::string ExecutablePath() = 0;
};

}  // namespace tarnway
