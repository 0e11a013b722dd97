#include "platform/posix_console.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <string>

namespace tarnway {

namespace {

// Signals that end the process while a key is awaited. Their handler puts the
// terminal back into the mode it had, then lets the signal do what it would
// have done.
constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
constexpr std::size_t kSignalCount = sizeof(kEndingSignals) / sizeof(kEndingSignals[0]);

// What the handler needs; set only while the terminal is in key mode.
volatile std::sig_atomic_t key_mode_fd = -1;
struct termios normal_mode;

extern "C" void RestoreTerminalAndReraise(int signal_number) {
  const int saved_errno = errno;
  const int fd = key_mode_fd;
  if (fd >= 0) tcsetattr(fd, TCSANOW, &normal_mode);
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  sigemptyset(&default_action.sa_mask);
  sigaction(signal_number, &default_action, nullptr);
  // The signal stays blocked until the handler returns; then it ends the
  // process as if no handler had been there.
  raise(signal_number);
  errno = saved_errno;
}

// Writes all of `text`, going on after partial writes and interruptions.
// Returns 0 or the errno value of the failure.
int WriteAll(int fd, std::string_view text) {
  const char* data = text.data();
  std::size_t left = text.size();
  while (left > 0) {
    const ssize_t written = write(fd, data, left);
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (written == 0) return EIO;
    data += written;
    left -= static_cast<std::size_t>(written);
  }
  return 0;
}

// One byte from `fd`; -1 at the end of input or when the terminal went away.
int ReadByte(int fd) {
  unsigned char byte;
  for (;;) {
    const ssize_t got = read(fd, &byte, 1);
    if (got == 1) return byte;
    if (got < 0 && errno == EINTR) continue;
    return -1;
  }
}

// One byte from `fd` if one comes within `wait_ms`; -1 otherwise.
int ReadByteWithin(int fd, int wait_ms) {
  struct pollfd ready = {fd, POLLIN, 0};
  int result;
  do {
    result = poll(&ready, 1, wait_ms);
  } while (result < 0 && errno == EINTR);
  return result == 1 ? ReadByte(fd) : -1;
}

constexpr int kEsc = 0x1B;
// A terminal sends the bytes of a key's escape sequence together; an Esc
// with nothing behind it within this time is the Esc key itself.
constexpr int kSequenceGapMs = 50;
// The most parameter bytes a sequence may have before it is taken as ended.
constexpr int kMaxSequenceBytes = 32;

}  // namespace

// Puts the terminal into key mode for its lifetime: no canonical input, no
// echo, one byte at a time. Output processing is kept, so "\n" still reaches
// the screen as CR LF.
class PosixConsole::KeyMode {
 public:
  explicit KeyMode(int fd) : fd_(fd) {
    if (tcgetattr(fd_, &normal_mode) != 0) return;
    struct termios keys = normal_mode;
    keys.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    keys.c_cc[VMIN] = 1;
    keys.c_cc[VTIME] = 0;
    key_mode_fd = fd_;
    InstallHandlers();
    active_ = true;
    if (tcsetattr(fd_, TCSANOW, &keys) != 0) Leave();
  }
  ~KeyMode() { Leave(); }
  KeyMode(const KeyMode&) = delete;
  KeyMode& operator=(const KeyMode&) = delete;

 private:
  void InstallHandlers() {
    for (std::size_t i = 0; i < kSignalCount; ++i) {
      installed_[i] = false;
      struct sigaction current {};
      if (sigaction(kEndingSignals[i], nullptr, &current) != 0) continue;
      // A signal that the process was told to ignore stays ignored.
      if (current.sa_handler == SIG_IGN) continue;
      struct sigaction handler {};
      handler.sa_handler = RestoreTerminalAndReraise;
      sigemptyset(&handler.sa_mask);
      if (sigaction(kEndingSignals[i], &handler, &previous_[i]) == 0) installed_[i] = true;
    }
  }

  void Leave() {
    if (!active_) return;
    active_ = false;
    int result;
    do {
      result = tcsetattr(fd_, TCSANOW, &normal_mode);
    } while (result != 0 && errno == EINTR);
    key_mode_fd = -1;
    for (std::size_t i = 0; i < kSignalCount; ++i) {
      if (installed_[i]) sigaction(kEndingSignals[i], &previous_[i], nullptr);
    }
  }

  int fd_;
  bool active_ = false;
  bool installed_[kSignalCount] = {};
  struct sigaction previous_[kSignalCount] = {};
};

PosixConsole::PosixConsole() {
  const int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd >= 0) {
    tty_fd_ = fd;
    out_fd_ = fd;
    in_fd_ = fd;
  }
}

PosixConsole::~PosixConsole() {
  held_mode_.reset();
  if (tty_fd_ >= 0) close(tty_fd_);
}

Status PosixConsole::Write(std::string_view text) {
  const int error = WriteAll(out_fd_, text);
  return error == 0 ? kOk : StatusFromErrno(error, true);
}

int PosixConsole::ReadKey() {
  if (tty_fd_ < 0) return ReadByte(in_fd_);
  if (held_mode_ != nullptr) return ReadTerminalKey();
  KeyMode mode(tty_fd_);
  return ReadTerminalKey();
}

int PosixConsole::ReadTerminalKey() {
  int byte = pending_;
  pending_ = -1;
  if (byte < 0) byte = ReadByte(tty_fd_);
  if (byte != kEsc) return byte;
  const int next = ReadByteWithin(tty_fd_, kSequenceGapMs);
  if (next == 'O') {
    // SS3: one more byte (F1 to F4, keypad keys).
    (void)ReadByteWithin(tty_fd_, kSequenceGapMs);
  } else if (next == '[') {
    // CSI: parameter and intermediate bytes, then a final byte.
    for (int i = 0; i < kMaxSequenceBytes; ++i) {
      const int b = ReadByteWithin(tty_fd_, kSequenceGapMs);
      if (b >= 0x20 && b <= 0x3F) continue;
      if (b >= 0 && (b < 0x40 || b > 0x7E)) pending_ = b;
      break;
    }
  } else {
    pending_ = next;
  }
  return kEsc;
}

void PosixConsole::HoldKeys() {
  if (holds_++ == 0 && tty_fd_ >= 0) held_mode_ = std::make_unique<KeyMode>(tty_fd_);
}

void PosixConsole::ReleaseKeys() {
  if (holds_ > 0 && --holds_ == 0) held_mode_.reset();
}

bool WriteStandardOutput(std::string_view text) { return WriteAll(1, text) == 0; }

void PosixConsole::Diagnostic(std::string_view line) {
  std::string text(line);
  text += '\n';
  // Nothing is left to tell a failure to.
  (void)WriteAll(2, text);
}

}  // namespace tarnway
