#pragma once

#include <optional>
#include <string>

namespace tarnway {

class Environment {
 public:
  virtual ~Environment() = default;
  virtual std::optional<std::string> Get(const std::string& name) = 0;
  // The host's number of the running process, unique among the processes
  // that run at the same time.
  virtual long ProcessId() = 0;
  // The full path of the current directory, ending in "/"; empty when the
  // system cannot say.
  virtual std::string CurrentDirectory() = 0;
};

}  // namespace tarnway
