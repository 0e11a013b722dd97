#include "platform/posix_environment.h"

#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace tarnway {

std::optional<std::string> PosixEnvironment::Get(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

std::string PosixEnvironment::ExecutablePath() {
  // argv[0] may be a bare name found on PATH, or any text the caller chose;
  // the system knows the real path.
  std::vector<char> buf(256);
  for (;;) {
    const ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size());
    if (n < 0) return argv0_;
    if (static_cast<std::size_t>(n) < buf.size()) return std::string(buf.data(), static_cast<std::size_t>(n));
    buf.resize(buf.size() * 2);
  }
}

}  // namespace tarnway
