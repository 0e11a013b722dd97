// Turning a configured command line into a program and its argument vector.
#pragma once

#include <string>
#include <vector>

namespace tarnway {

struct CommandLine {
  std::string program;            // the text before the first blank
  std::vector<std::string> args;  // argv[1] onward
};

// Splits `line` at its first blank into the program name and the argument
// template (no blank: an empty program name and the whole line as the
// template). The template is split into words at blanks; in each word every
// "%1" becomes `archive` and every "%2" becomes `work_dir`, both without
// blanks at their ends, in one pass: a "%1" or "%2" inside a value stays as
// it is. A value that begins with "-" gets "./" in front, so that no archiver
// takes a relative name for an option. Words that end up empty are dropped.
// No shell ever sees the result, so blanks and shell characters in the values
// stay literal.
CommandLine BuildCommandLine(const std::string& line, const std::string& archive,
                             const std::string& work_dir);

}  // namespace tarnway
