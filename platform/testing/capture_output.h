// Runs a program and collects its standard output, for tests of whole
// processes. `argv[0]` is both the program (looked up on PATH when it has no
// "/") and the name it is started by, unless `program` is given. The program
// runs in a process group of its own, which is killed as a whole when it has
// not ended within the time allowed.
#pragma once

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

extern char** environ;

namespace tarnway {

struct CapturedRun {
  int exit_code = -1;  // -1 when it did not start, was killed or timed out
  bool timed_out = false;
  std::string output;
};

// `env` entries ("NAME=value") are added to this process's environment,
// replacing variables of the same name.
inline CapturedRun CaptureOutput(const std::vector<std::string>& argv,
                                 const std::vector<std::string>& env = {},
                                 const std::string& program = "",
                                 std::chrono::seconds timeout = std::chrono::seconds(60)) {
  std::vector<std::string> env_texts;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    bool replaced = false;
    for (const std::string& add : env) {
      const std::size_t eq = add.find('=');
      if (entry.compare(0, eq + 1, add, 0, eq + 1) == 0) replaced = true;
    }
    if (!replaced) env_texts.push_back(entry);
  }
  env_texts.insert(env_texts.end(), env.begin(), env.end());
  std::vector<char*> envp, args;
  for (std::string& e : env_texts) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> arg_texts = argv;
  for (std::string& a : arg_texts) args.push_back(a.data());
  args.push_back(nullptr);

  CapturedRun run;
  int fds[2];
  if (pipe(fds) != 0) return run;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  posix_spawn_file_actions_addclose(&actions, fds[1]);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attr, 0);
  pid_t pid = -1;
  const std::string path = program.empty() ? argv[0] : program;
  const int spawned =
      posix_spawnp(&pid, path.c_str(), &actions, &attr, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  close(fds[1]);
  if (spawned == 0) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    char buf[4096];
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      pollfd p{fds[0], POLLIN, 0};
      if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) == 0) {
        run.timed_out = true;
        kill(-pid, SIGKILL);
        break;
      }
      const ssize_t n = read(fds[0], buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      run.output.append(buf, static_cast<std::size_t>(n));
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status) && !run.timed_out) run.exit_code = WEXITSTATUS(status);
  }
  close(fds[0]);
  return run;
}

}  // namespace tarnway
