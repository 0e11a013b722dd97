/*
 * Answers each query straight from the host process, keeping no state between calls.
 */
#include "platform/posix_environment.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace tarnway {

std::optional<std::string> PosixEnvironment::Get(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

long PosixEnvironment::ProcessId() { return static_cast<long>(getpid()); }

std::string PosixEnvironment::CurrentDirectory() {
  std::vector<char> buf(256);
  // ERANGE means the path did not fit, so the buffer doubles, 256 to 512 and on.
  while (getcwd(buf.data(), buf.size()) == nullptr) {
    if (errno != ERANGE) return "";
    buf.resize(buf.size() * 2);
  }
  std::string dir = buf.data();
  // The root stays "/", while "/tmp" becomes "/tmp/".
  if (dir.empty() || dir.back() != '/') dir += '/';
  return dir;
}

}  // namespace tarnway
