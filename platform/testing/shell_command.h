// Shell command lines for setting up fixtures with the host's programs (the
// real zip and arj, mkdir, chmod).
#pragma once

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

// Runs the command line with its output thrown away; true when it exits 0.
inline bool RunShell(const std::string& command) {
  return std::system(("(" + command + ") >/dev/null 2>&1").c_str()) == 0;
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
