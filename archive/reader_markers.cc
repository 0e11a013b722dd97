#include "archive/reader_markers.h"

#include "archive/command_line.h"
#include "common/file_helpers.h"

namespace tarnway {

namespace {

// zip's "*" and "?", every other character for itself.
bool ZipMatch(std::string_view pattern, std::string_view name) {
  std::size_t p = 0, n = 0;
  std::size_t star = std::string_view::npos, resume = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == name[n])) {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = n;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

}  // namespace

ReaderMarkers::ReaderMarkers(const std::string& database_packer) {
  const CommandLine command = BuildCommandLine(database_packer, "", "");
  if (BaseName(command.program) != "zip") return;
  bool excluding = false;
  for (const std::string& word : command.args) {
    if (word == "-x" || word == "--exclude") {
      excluding = true;
      continue;
    }
    if (word.starts_with('-')) excluding = false;
    if (!excluding || !word.starts_with('*')) continue;
    if (word.find_first_of("[\\") != std::string::npos) continue;
    patterns_.push_back(word);
  }
}

bool ReaderMarkers::Matches(std::string_view name) const {
  for (const std::string& pattern : patterns_) {
    if (ZipMatch(pattern, name)) return true;
  }
  return false;
}

}  // namespace tarnway
