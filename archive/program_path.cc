/*
 * Tries the absolute directories of PATH from left to right and returns at the first kOk; a
 * kAccessDenied is kept with its candidate while the search goes on, and is returned if no
 * runnable one follows.
 */
#include "archive/program_path.h"

#include <string_view>

namespace tarnway {

Status FindProgramOnPath(Env& env, const std::string& name, std::string* full_name) {
  if (name.empty()) return kFileNotFound;
  if (name.find('/') != std::string::npos) {
    const Status status = env.fs.CheckProgram(name);
    if (status != kFileNotFound) *full_name = name;
    return status;
  }

  Status found = kFileNotFound;
  const std::string path = env.environment.Get("PATH").value_or("");
  std::string_view rest = path;
  for (;;) {
    const std::size_t colon = rest.find(':');
    // Without a colon left, the count is npos and the last directory is taken whole.
    const std::string_view dir = rest.substr(0, colon);
    if (dir.starts_with('/')) {
      std::string candidate(dir);
      candidate += '/';
      candidate += name;
      const Status status = env.fs.CheckProgram(candidate);
      if (status == kOk) {
        *full_name = std::move(candidate);
        return kOk;
      }
      if (status == kAccessDenied && found == kFileNotFound) {
        found = kAccessDenied;
        *full_name = std::move(candidate);
      }
    }
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  return found;
}

}  // namespace tarnway
