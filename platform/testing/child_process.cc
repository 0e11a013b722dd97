/*
 * Runs a test's function in a forked child, on pipes or on a pseudo-terminal, and gathers what it
 * writes. The constructor connects the descriptors and forks; Send feeds the child's input. Output
 * is collected only while Pump runs, which the two waiting methods and Finish call repeatedly, so
 * the collected text is only as fresh as the last of these calls. Finish reaps the child and
 * drains what is left; the destructor kills a child that was not finished.
 */
#include "platform/testing/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>

namespace tarnway {

namespace {

using Clock = std::chrono::steady_clock;

// Takes the descriptor by reference and leaves -1, which makes a second call harmless and tells
// Pump to skip it.
void CloseFd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

void MakePipe(int fds[2]) {
  // Close-on-exec keeps stray copies out of programs started later; a writing end left open in one
  // of them would hold back the end of file.
  if (pipe2(fds, O_CLOEXEC) != 0) std::abort();
}

// The child starts with the dispositions and mask a process normally gets.
void ResetSignals() {
  for (int signal_number : {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGPIPE, SIGCHLD}) {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signal_number, &action, nullptr);
  }
  // A signal mask survives both fork and exec, so one blocked by the test process would stay
  // blocked in the child.
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
}

// dup2 gives a copy without the close-on-exec flag, but does nothing when both numbers are equal,
// so that case clears the flag by hand.
void PutOn(int from, int to) {
  if (from == to) {
    // Keep it across exec.
    fcntl(to, F_SETFD, 0);
  } else {
    dup2(from, to);
  }
}

}  // namespace

ChildProcess::ChildProcess(const Options& options, std::function<int()> body)
    : pty_(options.pty) {
  int in_pipe[2] = {-1, -1};
  int out_pipe[2] = {-1, -1};
  int err_pipe[2] = {-1, -1};
  if (pty_) {
    if (openpty(&master_fd_, &slave_fd_, nullptr, nullptr, nullptr) != 0) std::abort();
    fcntl(master_fd_, F_SETFD, FD_CLOEXEC);
    fcntl(slave_fd_, F_SETFD, FD_CLOEXEC);
    tcgetattr(slave_fd_, &initial_mode_);
    // Otherwise `out_pipe` keeps its -1s, by which the child knows to put its output on the
    // terminal.
    if (options.stdout_to_pipe) MakePipe(out_pipe);
  } else {
    MakePipe(in_pipe);
    MakePipe(out_pipe);
  }
  MakePipe(err_pipe);

  pid_ = fork();
  if (pid_ < 0) std::abort();
  if (pid_ == 0) {
    ResetSignals();
    // Makes the child leader of a new session and process group, so that kill(-pid_) reaches its
    // descendants in that group too, and frees it from the old terminal so it can take the new
    // one.
    setsid();
    if (pty_) {
      // A session leader that has no terminal yet takes this one.
      ioctl(slave_fd_, TIOCSCTTY, 0);
      PutOn(slave_fd_, 0);
      PutOn(out_pipe[1] >= 0 ? out_pipe[1] : slave_fd_, 1);
    } else {
      PutOn(in_pipe[0], 0);
      PutOn(out_pipe[1], 1);
    }
    PutOn(err_pipe[1], 2);
    // Everything made above is close-on-exec, and the child's copies of the
    // numbers above 2 are not needed by the body.
    for (int fd : {master_fd_, slave_fd_, in_pipe[0], in_pipe[1], out_pipe[0], out_pipe[1],
                   err_pipe[0], err_pipe[1]}) {
      if (fd > 2) close(fd);
    }
    if (options.close_stdin) close(0);
    if (options.close_stdout) close(1);
    if (options.close_stderr) close(2);
    // Stays the exit code when the body throws.
    int code = 199;
    try {
      code = body();
    } catch (...) {
    }
    // Skips the exit handlers and stdio buffers copied from the test process, which would
    // otherwise run or be written twice.
    _exit(code);
  }

  if (!pty_) {
    close(in_pipe[0]);
    in_fd_ = in_pipe[1];
  }
  if (out_pipe[0] >= 0) {
    close(out_pipe[1]);
    out_fd_ = out_pipe[0];
  }
  // The parent must drop its writing ends, or reading would never come to an end of file.
  close(err_pipe[1]);
  err_fd_ = err_pipe[0];
}

ChildProcess::~ChildProcess() {
  if (!finished_ && pid_ > 0) {
    // A child that has not reached setsid() yet has no group of its own, so the signal goes to the
    // process alone.
    if (kill(-pid_, SIGKILL) != 0) kill(pid_, SIGKILL);
    int status;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
  }
  CloseFd(master_fd_);
  CloseFd(slave_fd_);
  CloseFd(in_fd_);
  CloseFd(out_fd_);
  CloseFd(err_fd_);
}

void ChildProcess::Send(std::string_view bytes) {
  const int fd = pty_ ? master_fd_ : in_fd_;
  while (!bytes.empty()) {
    const ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    // On an error, such as a closed pipe, the remaining bytes are dropped without notice.
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

void ChildProcess::CloseInput() { CloseFd(in_fd_); }

// Waits up to `wait` for output, then makes at most one read of 4096 bytes per open source; more
// is left for the next call, so callers loop. On a terminal, output sent to a pipe goes to `out_`,
// apart from the console text.
void ChildProcess::Pump(std::chrono::milliseconds wait) {
  struct Source {
    int* fd;
    std::string* into;
  };
  const Source sources[] = {{&master_fd_, &console_},
                            {&out_fd_, pty_ ? &out_ : &console_},
                            {&err_fd_, &err_}};
  pollfd fds[3];
  const Source* polled[3];
  nfds_t count = 0;
  for (const Source& source : sources) {
    if (*source.fd < 0) continue;
    fds[count] = {*source.fd, POLLIN, 0};
    polled[count++] = &source;
  }
  if (count == 0) return;
  if (poll(fds, count, static_cast<int>(wait.count())) <= 0) return;
  for (nfds_t i = 0; i < count; ++i) {
    if (fds[i].revents == 0) continue;
    char buffer[4096];
    const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
    if (n > 0) {
      polled[i]->into->append(buffer, static_cast<std::size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      // The end of a pipe, or EIO from a pty whose other side is closed.
      CloseFd(*polled[i]->fd);
    }
  }
}

bool ChildProcess::WaitForConsole(std::string_view text, std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  // Searches everything collected so far, so text that appeared before the call satisfies it at
  // once.
  while (console_.find(text) == std::string::npos) {
    if (Clock::now() >= deadline) return false;
    Pump(std::chrono::milliseconds(20));
  }
  return true;
}

bool ChildProcess::WaitForKeyMode(std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    const struct termios mode = TerminalMode();
    // Key mode means that line editing and echo are both off; one of them alone is not enough.
    if ((mode.c_lflag & (ICANON | ECHO)) == 0) return true;
    if (Clock::now() >= deadline) return false;
    Pump(std::chrono::milliseconds(5));
  }
}

struct termios ChildProcess::TerminalMode() const {
  // Finish closes the slave side, so from then on the mode saved there is the answer.
  if (finished_ || slave_fd_ < 0) return final_mode_;
  struct termios mode {};
  tcgetattr(slave_fd_, &mode);
  return mode;
}

int ChildProcess::Finish(std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  int status = 0;
  for (;;) {
    // Polls without blocking so that output is read meanwhile; a child with more to write than a
    // pipe holds would otherwise never end.
    const pid_t done = waitpid(pid_, &status, WNOHANG);
    if (done == pid_) break;
    if (done < 0 && errno != EINTR) return -1;
    if (Clock::now() >= deadline) {
      if (kill(-pid_, SIGKILL) != 0) kill(pid_, SIGKILL);
      while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
      }
      // The process number has been reaped and may be reused, so the destructor must not signal
      // it.
      finished_ = true;
      return -1;
    }
    Pump(std::chrono::milliseconds(20));
  }
  if (pty_) {
    tcgetattr(slave_fd_, &final_mode_);
    // With the last slave closed, the master gives what is left, then EIO.
    CloseFd(slave_fd_);
  }
  finished_ = true;
  // The child is gone, but its last output may still be in the pipes. A descendant can hold them
  // open, hence the same deadline here.
  while ((master_fd_ >= 0 || out_fd_ >= 0 || err_fd_ >= 0) && Clock::now() < deadline) {
    Pump(std::chrono::milliseconds(50));
  }
  return status;
}

// Returns only when exec fails, with the code shells use for a command not found.
int ExecProgram(const std::string& program, const std::vector<std::string>& args) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  execv(program.c_str(), argv.data());
  return 127;
}

bool ExitedWith(int wait_status, int code) {
  // Finish gives -1 on a timeout or a failed wait, which must not be decoded as a wait status.
  return wait_status >= 0 && WIFEXITED(wait_status) && WEXITSTATUS(wait_status) == code;
}

// "a\r\nb\n" gives "a" and "b": a final newline adds no empty line, and a carriage return is
// removed only directly before a newline.
std::vector<std::string> SplitLines(std::string_view text) {
  std::vector<std::string> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (end != std::string_view::npos && !line.empty() && line.back() == '\r') {
      line.remove_suffix(1);
    }
    lines.emplace_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

}  // namespace tarnway
