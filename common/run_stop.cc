#include "common/run_stop.h"

#include <string>

namespace tarnway {

void StopWithRuntimeError(Console& console, Status error) {
  console.Diagnostic("Runtime error " + std::to_string(error.code()));
  throw RunStop{error.code() & 0xFF};
}

void StopWithMessage(Console& console, std::string_view line) {
  std::string text(line);
  text += "\n";
  // The message is the last thing the run says; a console that cannot take
  // it changes nothing about the outcome.
  console.Write(text).IgnoreError();
  throw RunStop{0};
}

}  // namespace tarnway
