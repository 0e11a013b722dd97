#pragma once

#include <string>

#include "platform/console.h"

namespace tarnway {

// Captures console output and diagnostics; answers questions from a script
// of keys, then reports the end of input.
class FakeConsole : public Console {
 public:
  explicit FakeConsole(std::string keys = "") : keys_(std::move(keys)) {}

  Status Write(std::string_view text) override {
    ++writes_;
    if (fail_writes_ || (fail_from_ > 0 && writes_ >= fail_from_)) return kDiskWriteError;
    output_ += text;
    if (holds_ > 0) held_output_ += text;
    return kOk;
  }
  int ReadKey() override {
    if (holds_ == 0) ++keys_read_unheld_;
    if (next_key_ >= keys_.size()) return -1;
    return static_cast<unsigned char>(keys_[next_key_++]);
  }
  void HoldKeys() override { ++holds_; }
  void ReleaseKeys() override { --holds_; }
  void Diagnostic(std::string_view line) override {
    diagnostics_ += line;
    diagnostics_ += '\n';
  }

  void SetKeys(std::string keys) { keys_ = std::move(keys); next_key_ = 0; }
  void FailWrites(bool fail = true) { fail_writes_ = fail; }
  // Fails the write numbered `n` (from 1) and every one after it.
  void FailWritesFrom(int n) { fail_from_ = n; }
  // Writes tried, those that failed included.
  int writes() const { return writes_; }
  const std::string& output() const { return output_; }
  const std::string& diagnostics() const { return diagnostics_; }
  std::size_t keys_read() const { return next_key_; }
  // Holds not yet released.
  int holds() const { return holds_; }
  // What was written while the keys were held.
  const std::string& held_output() const { return held_output_; }
  // Reads, the end of input included, made while no hold was in force.
  int keys_read_unheld() const { return keys_read_unheld_; }
  void Clear() { output_.clear(); diagnostics_.clear(); }

 private:
  std::string keys_;
  std::size_t next_key_ = 0;
  std::string output_;
  std::string diagnostics_;
  bool fail_writes_ = false;
  int fail_from_ = 0;
  int writes_ = 0;
  int holds_ = 0;
  std::string held_output_;
  int keys_read_unheld_ = 0;
};

}  // namespace tarnway
