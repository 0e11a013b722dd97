// A console that takes the stages' headings and progress lines and drops
// them, so that a stage is timed without a terminal's cost.
#pragma once

#include "platform/console.h"

namespace tarnway::bench {

class NullConsole : public Console {
 public:
  Status Write(std::string_view) override { return kOk; }
  int ReadKey() override { return -1; }
  void Diagnostic(std::string_view) override {}
};

}  // namespace tarnway::bench
