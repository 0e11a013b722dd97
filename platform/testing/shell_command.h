// Shell command lines for setting up fixtures with the host's programs (the
// real zip and arj, mkdir, chmod).
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace tarnway {

// `text` as one word for sh, in single quotes.
inline std::string ShellQuote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

// Runs the command line as it stands; its exit code, or -1 when it did not
// exit (killed by a signal, or no shell could be started).
inline int ShellExitCode(const std::string& command) {
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Runs the command line with its output thrown away; true when it exits 0.
inline bool RunShell(const std::string& command) {
  return ShellExitCode("(" + command + ") >/dev/null 2>&1") == 0;
}

// What the command line writes on its standard output.
inline std::string ShellOutput(const std::string& command) {
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buf[4096];
    for (std::size_t n; (n = fread(buf, 1, sizeof buf, pipe)) > 0;) out.append(buf, n);
    pclose(pipe);
  }
  return out;
}

}  // namespace tarnway
