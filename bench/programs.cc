/*
 * Runs external programs, timing each from just before the fork until its end has been collected.
 * The path and the exec vectors are prepared before the clock starts, and the child only redirects
 * its streams and executes. RunProgram does just that, RunSequence chains it over several
 * commands, and RunMeasuringPeak also traces the child to read its peak memory at the last moment
 * it can be read. Exit code 127 is the child's own sign that execve failed.
 */
#include "bench/programs.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "bench/measure.h"

extern char** environ;

namespace tarnway::bench {

namespace {

// The argument and environment vectors for execve, kept alive by the strings.
struct ExecVectors {
  std::vector<std::string> environment;
  std::vector<char*> argv;
  std::vector<char*> envp;

  ExecVectors(const std::vector<std::string>& args, const std::vector<std::string>& extra) {
    for (char** e = environ; *e != nullptr; ++e) environment.emplace_back(*e);
    for (const std::string& e : extra) environment.push_back(e);
    // These point into the caller's strings, so `args` must outlive this object and stay
    // unchanged.
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // Taken only once the list is complete, because growing it could move the strings and leave
    // the pointers dangling.
    for (const std::string& e : environment) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
  }
};

// In the child: a session of its own, /dev/null as input, the log as output.
void PrepareChild(const std::string& log) {
  setsid();
  const int in = open("/dev/null", O_RDONLY);
  // Append mode lets successive programs share one log, each adding after the last.
  const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  // _exit, unlike exit, does not flush the stdio buffers copied from the parent, which would print
  // their contents twice.
  if (in < 0 || out < 0) _exit(126);
  dup2(in, 0);
  dup2(out, 1);
  dup2(out, 2);
  close(in);
  close(out);
}

// A name with a slash is used as it stands. One not found on PATH is returned unchanged, which
// leaves the failure to execve.
std::string ProgramPath(const std::string& program) {
  if (program.find('/') != std::string::npos) return program;
  const std::string found = FindOnPath(program);
  return found.empty() ? program : found;
}

// A signal to the benchmark can interrupt the wait, which is then simply repeated; a negative
// result means a real failure.
int WaitFor(pid_t pid, int* status) {
  pid_t done;
  do {
    done = waitpid(pid, status, 0);
  } while (done < 0 && errno == EINTR);
  return done;
}

// A program killed by a signal has no exit code and gives -1.
int ExitCodeOf(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }

// The VmHWM line of /proc/PID/status, in KiB.
long HighWaterMark(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    // Skips the six characters of the label; strtol passes over the blanks and stops at the unit,
    // so "VmHWM:   5120 kB" gives 5120.
    if (line.rfind("VmHWM:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  }
  return 0;
}

}  // namespace

std::string FindOnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    const std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
    struct stat st {};
    // The regular-file test is needed because access also grants X_OK on a directory that may be
    // searched.
    if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
        access(candidate.c_str(), X_OK) == 0) {
      return candidate;
    }
  }
  return "";
}

ProgramRun RunProgram(const std::vector<std::string>& argv, const std::string& log,
                      const std::vector<std::string>& extra_environment) {
  ProgramRun run;
  if (argv.empty()) return run;
  std::vector<std::string> args = argv;
  args[0] = ProgramPath(argv[0]);
  ExecVectors vectors(args, extra_environment);
  const double start = NowSeconds();
  const pid_t pid = fork();
  if (pid < 0) return run;
  if (pid == 0) {
    PrepareChild(log);
    execve(vectors.argv[0], vectors.argv.data(), vectors.envp.data());
    // Reached only when execve fails, since on success it does not return.
    _exit(127);
  }
  int status = 0;
  if (WaitFor(pid, &status) < 0) return run;
  run.seconds = NowSeconds() - start;
  run.started = !(WIFEXITED(status) && WEXITSTATUS(status) == 127);
  run.exit_code = ExitCodeOf(status);
  return run;
}

ProgramRun RunMeasuringPeak(const std::vector<std::string>& argv, const std::string& log) {
  ProgramRun run;
  if (argv.empty()) return run;
  std::vector<std::string> args = argv;
  args[0] = ProgramPath(argv[0]);
  ExecVectors vectors(args, {});
  const double start = NowSeconds();
  const pid_t pid = fork();
  if (pid < 0) return run;
  if (pid == 0) {
    PrepareChild(log);
    // The program stops at its exec; the parent then asks to see its exit.
    if (ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) _exit(126);
    execve(vectors.argv[0], vectors.argv.data(), vectors.envp.data());
    _exit(127);
  }
  int status = 0;
  // The first report should be the stop at exec. An end instead means the child never got that
  // far, and its code is returned without a time or a peak.
  if (WaitFor(pid, &status) < 0 || !WIFSTOPPED(status)) {
    run.exit_code = ExitCodeOf(status);
    return run;
  }
  // Only the exit is watched: the processes it forks are not traced.
  ptrace(PTRACE_SETOPTIONS, pid, nullptr,
         reinterpret_cast<void*>(PTRACE_O_TRACEEXIT | PTRACE_O_EXITKILL));
  ptrace(PTRACE_CONT, pid, nullptr, nullptr);
  for (;;) {
    if (WaitFor(pid, &status) < 0) return run;
    if (WIFEXITED(status) || WIFSIGNALED(status)) break;
    if (!WIFSTOPPED(status)) continue;
    int deliver = 0;
    // An exit stop carries the event number above the signal: SIGTRAP is 5 and PTRACE_EVENT_EXIT
    // 6, so the shifted status is 0x605. Memory is read here because once the process has ended
    // its status has no VmHWM line.
    if ((status >> 8) == (SIGTRAP | (PTRACE_EVENT_EXIT << 8))) {
      // Stopped on its way out, its memory still mapped.
      run.peak_kib = HighWaterMark(pid);
    } else {
      deliver = WSTOPSIG(status);  // a signal for the program: hand it on
    }
    // Resumes the program after either kind of stop. The exit stop passes 0, as its SIGTRAP
    // belongs to the tracing; any other signal would be lost if it were not passed on.
    ptrace(PTRACE_CONT, pid, nullptr, reinterpret_cast<void*>(static_cast<long>(deliver)));
  }
  run.seconds = NowSeconds() - start;
  run.started = !(WIFEXITED(status) && WEXITSTATUS(status) == 127);
  run.exit_code = ExitCodeOf(status);
  return run;
}

// Stops at the first command that fails and reports that command's result, with the time spent up
// to then. An empty list counts as a success.
ProgramRun RunSequence(const std::vector<std::vector<std::string>>& commands,
                       const std::string& log) {
  ProgramRun total;
  total.started = true;
  total.exit_code = 0;
  const double start = NowSeconds();
  for (const auto& command : commands) {
    const ProgramRun run = RunProgram(command, log);
    if (!run.started || run.exit_code != 0) {
      total.started = run.started;
      total.exit_code = run.exit_code;
      break;
    }
  }
  total.seconds = NowSeconds() - start;
  return total;
}

}  // namespace tarnway::bench
