// The console on a POSIX host. With a controlling terminal, text goes to
// /dev/tty and keys are read from it one at a time, without echo and without
// waiting for Enter; redirecting standard output does not capture the text.
// Without one, text goes to standard output and keys come from standard
// input one byte at a time. Diagnostics always go to standard error.
#pragma once

#include <string_view>

#include "platform/console.h"

namespace tarnway {

class PosixConsole : public Console {
 public:
  PosixConsole();
  ~PosixConsole() override;
  PosixConsole(const PosixConsole&) = delete;
  PosixConsole& operator=(const PosixConsole&) = delete;

  Status Write(std::string_view text) override;
  int ReadKey() override;
  void Diagnostic(std::string_view line) override;

  // True when the console is the controlling terminal.
  bool OnTerminal() const { return tty_fd_ >= 0; }

 private:
  int tty_fd_ = -1;
  int out_fd_ = 1;
  int in_fd_ = 0;
};

// Writes all of `text` to standard output, whatever the console is; false
// when it could not be written whole.
bool WriteStandardOutput(std::string_view text);

}  // namespace tarnway
