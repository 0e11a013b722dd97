// A child process that does one piece of work beside the tool, on another
// processor, and hands back how it went and a few bytes through a pipe. The
// child sees the tool's memory and open files as they were at the fork, and
// whatever it changes in memory stays its own. The report does not depend on
// how the tool's caller left SIGCHLD (ignored, the child is reaped unseen).
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>

#include "platform/status.h"

namespace tarnway {

class SideProcess {
 public:
  using Work = std::function<Status(std::string* result)>;

  SideProcess() = default;
  SideProcess(const SideProcess&) = delete;
  SideProcess& operator=(const SideProcess&) = delete;
  // A child still running is waited for; its report is dropped.
  ~SideProcess();

  // Starts `work` in a child process; false when none could be started.
  bool Start(const Work& work);
  bool running() const { return pid_ > 0; }
  // Waits for the child. True with its status and result when it reported;
  // false when it ended without (killed on the way).
  bool Finish(Status* status, std::string* result);

 private:
  pid_t pid_ = 0;
  int report_ = -1;  // the pipe's reading end
};

}  // namespace tarnway
