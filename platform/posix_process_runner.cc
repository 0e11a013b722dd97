#include "platform/posix_process_runner.h"

#include <fcntl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "platform/posix_side_process.h"

namespace tarnway {

namespace {

// Interrupt and quit are ignored while the program runs and put back as they
// were afterwards. The end of a child is always collectable meanwhile, even
// when the tool was started with SIGCHLD ignored. The program itself starts
// with the dispositions the tool had.
class RunSignals {
 public:
  RunSignals() {
    Set(SIGINT, SIG_IGN, &interrupt_);
    Set(SIGQUIT, SIG_IGN, &quit_);
    Set(SIGCHLD, SIG_DFL, &child_);
  }
  ~RunSignals() { Restore(); }
  RunSignals(const RunSignals&) = delete;
  RunSignals& operator=(const RunSignals&) = delete;

  // Also called in the child before it starts the program. A handler of the
  // tool's becomes the default disposition there once the program starts.
  void Restore() const {
    sigaction(SIGINT, &interrupt_, nullptr);
    sigaction(SIGQUIT, &quit_, nullptr);
    sigaction(SIGCHLD, &child_, nullptr);
  }

 private:
  static void Set(int signal_number, void (*disposition)(int), struct sigaction* previous) {
    struct sigaction action {};
    action.sa_handler = disposition;
    sigemptyset(&action.sa_mask);
    sigaction(signal_number, &action, previous);
  }

  struct sigaction interrupt_ {};
  struct sigaction quit_ {};
  struct sigaction child_ {};
};

void CloseQuietly(int fd) {
  if (fd >= 0) close(fd);
}

// The errno value that the child sent before it gave up, or 0 when the
// pipe closed because the program started.
int ReadStartError(int fd) {
  int error = 0;
  char* into = reinterpret_cast<char*>(&error);
  std::size_t got = 0;
  while (got < sizeof error) {
    const ssize_t n = read(fd, into + got, sizeof error - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  return got == sizeof error ? error : 0;
}

// Side work in a child process, done here again should the child not report.
class ChildSideWork : public SideWork {
 public:
  explicit ChildSideWork(Function work) : work_(std::move(work)) {}
  bool Start() { return child_.Start(work_); }
  Status Finish(std::string* result) override {
    Status status;
    if (child_.Finish(&status, result)) return status;
    result->clear();
    return work_(result);
  }

 private:
  Function work_;
  SideProcess child_;
};

}  // namespace

std::unique_ptr<SideWork> PosixProcessRunner::StartBeside(SideWork::Function work) {
  auto side = std::make_unique<ChildSideWork>(work);
  if (side->Start()) return side;
  return std::make_unique<DoneSideWork>(work);
}

ProgramResult PosixProcessRunner::Run(const std::string& program,
                                      const std::vector<std::string>& args) {
  ProgramResult result;

  // Everything the child needs is made before the fork.
  std::vector<char*> argv;
  argv.reserve(args.size() + 2);
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);

  // The child reports a failed start through this pipe; a successful exec
  // closes it.
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) {
    result.start_status = StatusFromErrno(errno);
    return result;
  }

  RunSignals signals;
  const pid_t pid = fork();
  if (pid < 0) {
    const int error = errno;
    CloseQuietly(report[0]);
    CloseQuietly(report[1]);
    result.start_status = (error == EAGAIN) ? kNotEnoughMemory : StatusFromErrno(error);
    return result;
  }
  if (pid == 0) {
    close(report[0]);
    signals.Restore();
    execv(argv[0], argv.data());
    const int error = errno;
    (void)!write(report[1], &error, sizeof error);
    _exit(127);
  }

  close(report[1]);
  const int start_error = ReadStartError(report[0]);
  close(report[0]);

  int wait_status = 0;
  pid_t waited;
  do {
    waited = waitpid(pid, &wait_status, 0);
  } while (waited < 0 && errno == EINTR);

  if (start_error != 0) {
    result.start_status = StatusFromErrno(start_error);
  } else if (waited < 0) {
    result.start_status = StatusFromErrno(errno);
  } else if (WIFSIGNALED(wait_status)) {
    result.signal = WTERMSIG(wait_status);
  } else if (WIFEXITED(wait_status)) {
    result.exit_code = WEXITSTATUS(wait_status);
  }
  return result;
}

}  // namespace tarnway
