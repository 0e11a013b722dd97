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
};

}  // namespace tarnway
