// A child process for tests of the real console and of whole runs of the
// binary. The child always leads a session of its own, so it never reaches
// the terminal of whoever runs the tests:
//  - on a pseudo-terminal, which is then its controlling terminal (/dev/tty)
//    and its standard input, output and error unless these are sent to
//    pipes;
//  - without any controlling terminal, with pipes as its standard files.
// The test reads what the child wrote, sends it keys, and collects its end.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/status.h"

namespace tarnway {

class ChildProcess {
 public:
  struct Options {
    bool pty = false;
    // With a pty: also send standard output to a pipe of its own.
    bool stdout_to_pipe = false;
    // Leave these standard files closed in the child.
    bool close_stdin = false;
    bool close_stdout = false;
    bool close_stderr = false;
  };

  // Starts `body` in the child; its return value is the child's exit code.
  // An exception that leaves `body` ends the child with exit code 199.
  ChildProcess(const Options& options, std::function<int()> body);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Keys for the child: to the terminal, or to its standard input.
  void Send(std::string_view bytes);
  // Ends the child's standard input (pipes only).
  void CloseInput();

  // Waits until the console text holds `text`; false after the timeout.
  bool WaitForConsole(std::string_view text,
                      std::chrono::milliseconds timeout = std::chrono::seconds(20));
  // Waits until the terminal is in key mode (no canonical input, no echo).
  bool WaitForKeyMode(std::chrono::milliseconds timeout = std::chrono::seconds(20));
  // The terminal's mode before the child started.
  const struct termios& InitialMode() const { return initial_mode_; }
  // The terminal's current mode, as the child's side sees it.
  // After Finish, the mode it was left in.
  struct termios TerminalMode() const;

  // Waits for the child's end and reads everything it wrote. Returns the raw
  // wait status; after a timeout the child's session is killed and -1 is
  // returned.
  int Finish(std::chrono::milliseconds timeout = std::chrono::seconds(20));

  // What reached the terminal (with a pty) or standard output (without).
  const std::string& console() const { return console_; }
  // Standard output when it is a pipe of its own beside a pty.
  const std::string& out() const { return out_; }
  const std::string& err() const { return err_; }
  pid_t pid() const { return pid_; }

 private:
  // Reads what is there on every open output for up to `wait`.
  void Pump(std::chrono::milliseconds wait);

  pid_t pid_ = -1;
  bool finished_ = false;
  int master_fd_ = -1;
  int slave_fd_ = -1;
  int in_fd_ = -1;
  int out_fd_ = -1;  // standard output without a pty; the extra pipe with one
  int err_fd_ = -1;
  bool pty_ = false;
  struct termios initial_mode_ {};
  struct termios final_mode_ {};
  std::string console_;
  std::string out_;
  std::string err_;
};

// Runs `program` with `args` (argv[1] onward) in place of the child; for use
// as the body of a ChildProcess. Returns only when the program cannot start.
int ExecProgram(const std::string& program, const std::vector<std::string>& args);

// True when the wait status is a normal exit with `code`.
bool ExitedWith(int wait_status, int code);
inline bool ExitedWith(int wait_status, Status status) {
  return ExitedWith(wait_status, int{status.code()});
}

// Splits text into lines at "\n", dropping a "\r" before it; a last piece
// without a line end is a line too.
std::vector<std::string> SplitLines(std::string_view text);

}  // namespace tarnway
