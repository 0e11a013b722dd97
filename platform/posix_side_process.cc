#include "platform/posix_side_process.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <utility>

namespace tarnway {

namespace {

// Writes all of `data`, or as much as the reader takes.
void WriteAll(int fd, const char* data, std::size_t n) {
  while (n > 0) {
    const ssize_t written = ::write(fd, data, n);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    data += written;
    n -= static_cast<std::size_t>(written);
  }
}

// Reaps the child where it can be reaped: with SIGCHLD ignored the host
// has done so already and waitpid fails, which is fine.
void Reap(pid_t pid) {
  while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
  }
}

}  // namespace

SideProcess::~SideProcess() {
  if (!running()) return;
  // A child still writing meets a closed pipe and ends.
  ::close(std::exchange(report_, -1));
  Reap(std::exchange(pid_, 0));
}

bool SideProcess::Start(const Work& work) {
  if (running()) return false;
  int pipe_ends[2];
  if (::pipe2(pipe_ends, O_CLOEXEC) != 0) return false;
  const pid_t pid = ::fork();
  if (pid < 0) {
    ::close(pipe_ends[0]);
    ::close(pipe_ends[1]);
    return false;
  }
  if (pid == 0) {
    // The child: the work, its report, and an end that runs none of the
    // tool's exit handlers and flushes none of its buffers.
    ::close(pipe_ends[0]);
    std::string result;
    const std::int16_t code = work(&result).code();
    const std::uint64_t length = result.size();
    std::string report(reinterpret_cast<const char*>(&code), sizeof code);
    report.append(reinterpret_cast<const char*>(&length), sizeof length);
    report += result;
    WriteAll(pipe_ends[1], report.data(), report.size());
    ::_exit(0);
  }
  ::close(pipe_ends[1]);
  pid_ = pid;
  report_ = pipe_ends[0];
  return true;
}

bool SideProcess::Finish(Status* status, std::string* result) {
  if (!running()) return false;
  std::string report;
  char buffer[4096];
  for (;;) {
    const ssize_t got = ::read(report_, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    report.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(std::exchange(report_, -1));
  Reap(std::exchange(pid_, 0));
  // The status, the result's length and the result; anything short of it
  // is a child that did not get to the end.
  std::int16_t code = 0;
  std::uint64_t length = 0;
  constexpr std::size_t kHead = sizeof code + sizeof length;
  if (report.size() < kHead) return false;
  report.copy(reinterpret_cast<char*>(&code), sizeof code);
  report.copy(reinterpret_cast<char*>(&length), sizeof length, sizeof code);
  if (report.size() - kHead != length) return false;
  *status = Status(code);
  if (result != nullptr) *result = report.substr(kHead);
  return true;
}

}  // namespace tarnway
