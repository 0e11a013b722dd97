// Programs the soak starts: the tool with its clock set by libfaketime, the
// archivers that pack the day's packet, strace for failing calls. Each runs
// in a process group of its own, so that a kill at a random instant reaches
// the tool and whatever archiver it has running; the soak takes in the
// orphans such a kill leaves and waits for the whole group to end.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tarnway::soak {

struct ProgramRun {
  std::vector<std::string> argv;  // found on PATH when it has no "/"
  std::string cwd;
  std::string log;                // standard output and error, appended
  std::vector<std::string> env;   // NAME=value, added to the soak's own
};

struct ProgramEnd {
  int exit_code = -1;      // -1 when it ended by a signal
  bool killed = false;     // by the soak, before it ended
  bool timed_out = false;
  std::int64_t micros = 0;
};

// Makes this process the reaper of its orphaned descendants; once, before
// any run.
void AdoptOrphans();
// Runs the program and waits for its whole group. With kill_after_us >= 0
// the group is killed with SIGKILL at that instant unless it has ended; a
// run longer than timeout_s is killed too.
ProgramEnd RunProgram(const ProgramRun& run, std::int64_t kill_after_us = -1,
                      int timeout_s = 600);
// Runs a helper (zip, arj, unzip) quietly; true when it exits with 0.
bool RunHelper(const std::vector<std::string>& argv, const std::string& cwd);

// A tmpfs the soak can mount for a full disk: only for root, in a mount
// namespace of the soak's own.
bool PrivateMountsAvailable();
bool MountTmpfs(const std::string& dir, std::int64_t bytes);
bool ResizeTmpfs(const std::string& dir, std::int64_t bytes);
void UnmountTmpfs(const std::string& dir);

}  // namespace tarnway::soak
