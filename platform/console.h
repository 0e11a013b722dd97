#pragma once

#include <string_view>

#include "platform/status.h"

namespace tarnway {

// The user's screen and keyboard, and the diagnostic stream.
class Console {
 public:
  virtual ~Console() = default;
  // Writes text as it is, at once; nothing waits for a line end.
  virtual Status Write(std::string_view text) = 0;
  // Reads one key without echo; -1 at the end of input.
  virtual int ReadKey() = 0;
  // One line on standard error, for why a run stopped. Never the console.
  virtual void Diagnostic(std::string_view line) = 0;

  // Holds the keyboard in key mode (no echo, one key at a time) from
  // HoldKeys to the matching ReleaseKeys, so that a key typed while no read
  // waits for it is not echoed either. Holds nest. Outside a hold, ReadKey
  // takes the keyboard into key mode for its own read only.
  virtual void HoldKeys() {}
  virtual void ReleaseKeys() {}
};

// Holds the keyboard in key mode for its lifetime.
class KeyHold {
 public:
  explicit KeyHold(Console& console) : console_(console) { console_.HoldKeys(); }
  ~KeyHold() { console_.ReleaseKeys(); }
  KeyHold(const KeyHold&) = delete;
  KeyHold& operator=(const KeyHold&) = delete;

 private:
  Console& console_;
};

}  // namespace tarnway
