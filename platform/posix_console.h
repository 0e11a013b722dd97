// The console on a POSIX host. With a controlling terminal, text goes to
// /dev/tty and keys are read from it one at a time, without echo and without
// waiting for Enter; redirecting standard output does not capture the text.
// A key that the terminal sends as an escape sequence (an arrow or function
// key) is read whole and reported as one Esc. Without a terminal, text goes
// to standard output and keys come from standard input one byte at a time.
// Diagnostics always go to standard error.
#pragma once

#include <memory>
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
  void HoldKeys() override;
  void ReleaseKeys() override;

  // True when the console is the controlling terminal.
  bool OnTerminal() const { return tty_fd_ >= 0; }

 private:
  class KeyMode;

  // One key from the terminal, which is in key mode.
  int ReadTerminalKey();

  int tty_fd_ = -1;
  int out_fd_ = 1;
  int in_fd_ = 0;
  int holds_ = 0;
  std::unique_ptr<KeyMode> held_mode_;
  // A byte read after an Esc that began no sequence; the next key.
  int pending_ = -1;
};

// Writes all of `text` to standard output, whatever the console is; false
// when it could not be written whole.
bool WriteStandardOutput(std::string_view text);

}  // namespace tarnway
