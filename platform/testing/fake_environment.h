/*
 * An environment held in memory, so that a test decides the variables, process id and current
 * directory the code under test sees; nothing is read from the host.
 */
#pragma once

#include <map>
#include <optional>
#include <string>

#include "platform/environment.h"

namespace tarnway {

class FakeEnvironment : public Environment {
 public:
  // A variable set to an empty string is still found; nullopt comes back just for names never set
  // or since unset.
  std::optional<std::string> Get(const std::string& name) override {
    auto it = vars_.find(name);
    if (it == vars_.end()) return std::nullopt;
    return it->second;
  }
  long ProcessId() override { return process_id_; }
  std::string CurrentDirectory() override { return current_directory_; }

  void Set(const std::string& name, const std::string& value) { vars_[name] = value; }
  void Unset(const std::string& name) { vars_.erase(name); }
  void SetProcessId(long id) { process_id_ = id; }
  void SetCurrentDirectory(std::string dir) { current_directory_ = std::move(dir); }

 private:
  std::map<std::string, std::string> vars_;
  long process_id_ = 4242;
  std::string current_directory_ = "/home/user/";
};

}  // namespace tarnway
