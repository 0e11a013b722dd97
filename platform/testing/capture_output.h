// Runs a program and collects its standard output, for tests of whole
// processes. `argv[0]` is both the program (looked up on PATH when it has no
// "/") and the name it is started by, unless `program` is given.
#pragma once

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

extern char** environ;

namespace tarnway {

struct CapturedRun {
  int exit_code = -1;  // -1 when it did not start or was killed
  std::string output;
};

// `env` entries ("NAME=value") are added to this process's environment,
// replacing variables of the same name.
inline CapturedRun CaptureOutput(const std::vector<std::string>& argv,
                                 const std::vector<std::string>& env = {},
                                 const std::string& program = "") {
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
  pid_t pid = -1;
  const std::string path = program.empty() ? argv[0] : program;
  const int spawned =
      posix_spawnp(&pid, path.c_str(), &actions, nullptr, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  if (spawned == 0) {
    char buf[4096];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0) run.output.append(buf, static_cast<std::size_t>(n));
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status)) run.exit_code = WEXITSTATUS(status);
  }
  close(fds[0]);
  return run;
}

}  // namespace tarnway
