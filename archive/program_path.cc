#include "archive/program_path.h"

#include <string_view>

namespace tarnway {

namespace {

bool Try(Env& env, const std::string& candidate, std::string* full_name) {
  if (!env.fs.IsProgram(candidate)) return false;
  *full_name = candidate;
  return true;
}

}  // namespace

bool FindProgramOnPath(Env& env, const std::string& name, std::string* full_name) {
  if (name.empty()) return false;
  if (name.find('/') != std::string::npos) return Try(env, name, full_name);

  const std::string path = env.environment.Get("PATH").value_or("");
  std::string_view rest = path;
  while (!rest.empty()) {
    const std::size_t colon = rest.find(':');
    const std::string_view dir = rest.substr(0, colon);
    const std::string candidate =
        dir.empty() ? "./" + name : std::string(dir) + "/" + name;
    if (Try(env, candidate, full_name)) return true;
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
    // A ":" at the very end leaves one more, empty, entry.
    if (rest.empty()) return Try(env, "./" + name, full_name);
  }
  return false;
}

}  // namespace tarnway
