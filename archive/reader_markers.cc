/*
 * Takes the exclusion patterns out of the configured zip command once, at construction, and later
 * compares file names with them.
 */
#include "archive/reader_markers.h"

#include "archive/command_line.h"
#include "common/file_helpers.h"
#include "platform/wildcard.h"

namespace tarnway {

ReaderMarkers::ReaderMarkers(const std::string& database_packer) {
  // Empty values suffice, since only the program name and the fixed words matter here.
  const CommandLine command = BuildCommandLine(database_packer, "", "");
  if (BaseName(command.program) != "zip") return;
  bool excluding = false;
  for (const std::string& word : command.args) {
    if (word == "-x" || word == "--exclude") {
      excluding = true;
      continue;
    }
    // Any other option ends the list, so in "-x *.A -q *.B" only "*.A" is kept.
    if (word.starts_with('-')) excluding = false;
    if (!excluding || !word.starts_with('*')) continue;
    if (word.find_first_of("[\\") != std::string::npos) continue;
    patterns_.push_back(word);
  }
}

bool ReaderMarkers::Matches(std::string_view name) const {
  for (const std::string& pattern : patterns_) {
    // zip's "*" and "?", every other character for itself, case and all.
    if (MatchStars(pattern, name, {.fold_case = false, .trailing_query_may_be_empty = false})) {
      return true;
    }
  }
  return false;
}

}  // namespace tarnway
