/*
 * Starts a program in a process group of its own and returns only when that group is empty.
 * RunProgram forks, may kill the group at a set instant, polls for the leader's end and then
 * drains what is left. AdoptOrphans has to come first, or orphaned grandchildren go to another
 * reaper. The tmpfs functions stand apart and rely on PrivateMountsAvailable having returned true.
 */
#include "tools/soak/soak_runner.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

namespace tarnway::soak {

namespace {

using Clock = std::chrono::steady_clock;

std::int64_t MicrosSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count();
}

// libfaketime keeps a shared-memory object and a semaphore per process and
// removes them at the process's end; a killed process leaves them behind.
void RemoveFakeTimeLeftovers(pid_t pid) {
  const std::string id = std::to_string(pid);
  unlink(("/dev/shm/faketime_shm_" + id).c_str());
  unlink(("/dev/shm/sem.faketime_sem_" + id).c_str());
}

// Reaps every ended child, the orphans a killed group leaves included.
void ReapEnded(bool after_kill) {
  for (;;) {
    // Both 0 (children still running) and -1 (no children) end the loop. Waiting on -1 takes the
    // status of whichever child ended, so two runs must not overlap.
    const pid_t pid = waitpid(-1, nullptr, WNOHANG);
    if (pid <= 0) return;
    if (after_kill) RemoveFakeTimeLeftovers(pid);
  }
}

}  // namespace

void AdoptOrphans() { prctl(PR_SET_CHILD_SUBREAPER, 1); }

ProgramEnd RunProgram(const ProgramRun& run, std::int64_t kill_after_us, int timeout_s) {
  std::vector<std::string> env_texts = run.env;
  const Clock::time_point start = Clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    setpgid(0, 0);
    if (!run.cwd.empty() && chdir(run.cwd.c_str()) != 0) _exit(127);
    const int in = open("/dev/null", O_RDONLY);
    const int out = run.log.empty() ? open("/dev/null", O_WRONLY)
                                    : open(run.log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (in < 0 || out < 0) _exit(127);
    dup2(in, 0);
    dup2(out, 1);
    dup2(out, 2);
    // putenv keeps the pointer it is given, so the texts are a writable copy that lives until the
    // exec.
    for (std::string& text : env_texts) putenv(text.data());
    std::vector<char*> argv;
    for (const std::string& arg : run.argv) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  ProgramEnd end;
  if (pid < 0) return end;
  // Parent and child both set the group, so it exists whichever of them runs first, and a kill of
  // -pid cannot come too early.
  setpgid(pid, pid);

  int status = 0;
  bool ended = false;
  const auto wait_ended = [&]() {
    if (!ended && waitpid(pid, &status, WNOHANG) == pid) ended = true;
    return ended;
  };
  if (kill_after_us >= 0) {
    std::this_thread::sleep_until(start + std::chrono::microseconds(kill_after_us));
    // The sleep lasts its full time even when the program ends sooner; killed then stays false,
    // but micros includes the wait.
    if (!wait_ended()) {
      kill(-pid, SIGKILL);
      end.killed = true;
    }
  }
  const Clock::time_point deadline = start + std::chrono::seconds(timeout_s);
  while (!wait_ended()) {
    if (Clock::now() > deadline) {
      kill(-pid, SIGKILL);
      end.timed_out = true;
      waitpid(pid, &status, 0);
      ended = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  end.micros = MicrosSince(start);
  if (end.killed || end.timed_out) RemoveFakeTimeLeftovers(pid);
  // The rest of the group: archivers the tool had running when it was
  // killed, orphaned and now ours to reap (and anything that lingers long
  // after the tool's end).
  const Clock::time_point linger = Clock::now() + std::chrono::seconds(30);
  // Signal 0 only asks whether the group still has a process. Ended but unreaped ones count too,
  // so without the reaping inside the loop it would not finish.
  while (kill(-pid, 0) == 0) {
    if (end.killed || end.timed_out || Clock::now() > linger) kill(-pid, SIGKILL);
    ReapEnded(end.killed || end.timed_out);
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  ReapEnded(end.killed || end.timed_out);
  // A program that exits just between the last check and the kill still counts as killed and keeps
  // -1.
  if (WIFEXITED(status) && !end.killed) end.exit_code = WEXITSTATUS(status);
  return end;
}

bool RunHelper(const std::vector<std::string>& argv, const std::string& cwd) {
  return RunProgram({argv, cwd, "", {}}).exit_code == 0;
}

bool PrivateMountsAvailable() {
  // Evaluated once, since every unshare would make another namespace. Making the mounts private
  // keeps the soak's tmpfs from spreading to the host's namespace.
  static const bool available = [] {
    if (geteuid() != 0 || unshare(CLONE_NEWNS) != 0) return false;
    return mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
  }();
  return available;
}

bool MountTmpfs(const std::string& dir, std::int64_t bytes) {
  const std::string options = "size=" + std::to_string(bytes);
  return mount("tmpfs", dir.c_str(), "tmpfs", 0, options.c_str()) == 0;
}

bool ResizeTmpfs(const std::string& dir, std::int64_t bytes) {
  const std::string options = "size=" + std::to_string(bytes);
  // A remount changes the size limit and keeps the files.
  return mount("tmpfs", dir.c_str(), "tmpfs", MS_REMOUNT, options.c_str()) == 0;
}

void UnmountTmpfs(const std::string& dir) { umount2(dir.c_str(), MNT_DETACH); }

}  // namespace tarnway::soak
