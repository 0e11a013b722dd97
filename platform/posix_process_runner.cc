#include "platform/posix_process_runner.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <future>
#include <string>
#include <utility>
#include <vector>

#include "platform/side_thread.h"

namespace tarnway {

namespace {

// Interrupt and quit are ignored while the program runs and put back as they
// were afterwards. The end of a child is always collectable meanwhile, even
// when the tool was started with SIGCHLD ignored. The program itself starts
// with interrupt and quit as the tool had them: ignored when the tool was
// started with them ignored, otherwise at their defaults.
class RunSignals {
 public:
  RunSignals() {
    Set(SIGINT, SIG_IGN, &interrupt_);
    Set(SIGQUIT, SIG_IGN, &quit_);
    Set(SIGCHLD, SIG_DFL, &child_);
  }
  ~RunSignals() {
    sigaction(SIGINT, &interrupt_, nullptr);
    sigaction(SIGQUIT, &quit_, nullptr);
    sigaction(SIGCHLD, &child_, nullptr);
  }
  RunSignals(const RunSignals&) = delete;
  RunSignals& operator=(const RunSignals&) = delete;

  // The signals the program starts with at their default disposition.
  sigset_t DefaultInProgram() const {
    sigset_t set;
    sigemptyset(&set);
    if (interrupt_.sa_handler != SIG_IGN) sigaddset(&set, SIGINT);
    if (quit_.sa_handler != SIG_IGN) sigaddset(&set, SIGQUIT);
    return set;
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

// How the program is started: its standard input is /dev/null, so that no
// archiver ever reads the reader's terminal (unzip on a full disk asks
// "Continue? (y/n/^C)" and would wait for a key, and a "y" would let it go on
// with a short file); it meets the end of its input and gives up at once.
// Its standard output and error are the tool's, so that what it says reaches
// the user.
class SpawnSetup {
 public:
  explicit SpawnSetup(const sigset_t& defaults) {
    posix_spawn_file_actions_init(&actions_);
    posix_spawn_file_actions_addopen(&actions_, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawnattr_init(&attributes_);
    posix_spawnattr_setsigdefault(&attributes_, &defaults);
    posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETSIGDEF);
  }
  ~SpawnSetup() {
    posix_spawnattr_destroy(&attributes_);
    posix_spawn_file_actions_destroy(&actions_);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;

  const posix_spawn_file_actions_t* actions() const { return &actions_; }
  const posix_spawnattr_t* attributes() const { return &attributes_; }

 private:
  posix_spawn_file_actions_t actions_;
  posix_spawnattr_t attributes_;
};

// Side work on a thread of its own.
class ThreadSideWork : public SideWork {
 public:
  explicit ThreadSideWork(std::future<std::pair<Status, std::string>> done)
      : done_(std::move(done)) {}
  Status Finish(std::string* result) override {
    auto [status, produced] = done_.get();
    *result = std::move(produced);
    return status;
  }

 private:
  std::future<std::pair<Status, std::string>> done_;
};

}  // namespace

std::unique_ptr<SideWork> PosixProcessRunner::StartBeside(SideWork::Function work) {
  auto done = StartOnThread([work] {
    std::string result;
    const Status status = work(&result);
    return std::pair{status, std::move(result)};
  });
  if (!done.valid()) return std::make_unique<DoneSideWork>(work);
  return std::make_unique<ThreadSideWork>(std::move(done));
}

ProgramResult PosixProcessRunner::Run(const std::string& program,
                                      const std::vector<std::string>& args) {
  ProgramResult result;
  std::vector<char*> argv;
  argv.reserve(args.size() + 2);
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);

  RunSignals signals;
  const SpawnSetup setup(signals.DefaultInProgram());
  pid_t pid = 0;
  // A program that cannot be started (missing, not executable, not a
  // program) is told by the spawn itself, before anything runs.
  const int error =
      posix_spawn(&pid, argv[0], setup.actions(), setup.attributes(), argv.data(), environ);
  if (error != 0) {
    result.start_status = (error == EAGAIN) ? kNotEnoughMemory : StatusFromErrno(error);
    return result;
  }

  int wait_status = 0;
  pid_t waited;
  do {
    waited = waitpid(pid, &wait_status, 0);
  } while (waited < 0 && errno == EINTR);

  if (waited < 0) {
    result.start_status = StatusFromErrno(errno);
  } else if (WIFSIGNALED(wait_status)) {
    result.signal = WTERMSIG(wait_status);
  } else if (WIFEXITED(wait_status)) {
    result.exit_code = WEXITSTATUS(wait_status);
  }
  return result;
}

}  // namespace tarnway
