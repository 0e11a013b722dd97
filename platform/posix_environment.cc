#include "platform/posix_environment.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace tarnway {

namespace {

// Where the shell found a program started by a bare name: the first PATH
// entry that holds an executable regular file of that name.
std::string FindOnPath(const std::string& name, const char* path_var) {
  if (path_var == nullptr) return "";
  const std::string path = path_var;
  std::size_t start = 0;
  for (;;) {
    const std::size_t colon = path.find(':', start);
    const std::size_t end = colon == std::string::npos ? path.size() : colon;
    // An empty entry is the current directory.
    std::string candidate = end > start ? path.substr(start, end - start) : std::string(1, '.');
    candidate.append(1, '/').append(name);
    struct stat st {};
    if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
        access(candidate.c_str(), X_OK) == 0) {
      return candidate;
    }
    if (colon == std::string::npos) return "";
    start = colon + 1;
  }
}

}  // namespace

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
    if (n < 0) break;
    if (static_cast<std::size_t>(n) < buf.size()) return std::string(buf.data(), static_cast<std::size_t>(n));
    buf.resize(buf.size() * 2);
  }
  // Without /proc: argv[0], unless it is a bare name that was found on PATH.
  if (argv0_.find('/') == std::string::npos) {
    const std::string found = FindOnPath(argv0_, std::getenv("PATH"));
    if (!found.empty()) return found;
  }
  return argv0_;
}

long PosixEnvironment::ProcessId() { return static_cast<long>(getpid()); }

std::string PosixEnvironment::CurrentDirectory() {
  std::vector<char> buf(256);
  while (getcwd(buf.data(), buf.size()) == nullptr) {
    if (errno != ERANGE) return "";
    buf.resize(buf.size() * 2);
  }
  std::string dir = buf.data();
  if (dir.empty() || dir.back() != '/') dir += '/';
  return dir;
}

}  // namespace tarnway
