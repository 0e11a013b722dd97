// Environment variables and the running executable's own path, which the
// configuration file's name is made from.
#pragma once

#include <optional>
#include <string>
#include <utility>

#include "platform/environment.h"

namespace tarnway {

class PosixEnvironment : public Environment {
 public:
  // `argv0` is the path the executable was started by; it is used only when
  // the system cannot say where the executable is.
  explicit PosixEnvironment(std::string argv0 = "") : argv0_(std::move(argv0)) {}

  void SetArgv0(std::string argv0) { argv0_ = std::move(argv0); }

  std::optional<std::string> Get(const std::string& name) override;
  std::string ExecutablePath() override;
  long ProcessId() override;
  std::string CurrentDirectory() override;

 private:
  std::string argv0_;
};

}  // namespace tarnway
