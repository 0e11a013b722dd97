#include "archive/command_line.h"

#include <string_view>

#include "common/text.h"

namespace tarnway {

namespace {

// A value as it goes into an argument: without blanks at its ends, and with
// "./" in front of a name that would read as an option.
std::string ArgumentValue(std::string_view text) {
  text = Blankless(text);
  std::string value;
  if (text.starts_with('-')) value = "./";
  value += text;
  return value;
}

// Replaces every "%1" and "%2" of `word` in one pass, going on behind each
// inserted value, so that a value holding a placeholder keeps it.
std::string FillPlaceholders(std::string_view word, std::string_view first,
                             std::string_view second) {
  std::string result;
  std::size_t from = 0;
  for (;;) {
    const std::size_t at = word.find('%', from);
    if (at == std::string_view::npos || at + 1 == word.size()) break;
    const char which = word[at + 1];
    if (which != '1' && which != '2') {
      result.append(word.substr(from, at + 1 - from));
      from = at + 1;
      continue;
    }
    result.append(word.substr(from, at - from));
    result.append(which == '1' ? first : second);
    from = at + 2;
  }
  result.append(word.substr(from));
  return result;
}

}  // namespace

CommandLine BuildCommandLine(const std::string& line, const std::string& archive,
                             const std::string& work_dir) {
  CommandLine command;
  const std::size_t blank = line.find(' ');
  std::string_view rest = line;
  if (blank != std::string::npos) {
    command.program = line.substr(0, blank);
    rest.remove_prefix(blank + 1);
  }
  const std::string first = ArgumentValue(archive);
  const std::string second = ArgumentValue(work_dir);
  while (!rest.empty()) {
    const std::size_t end = rest.find(' ');
    const std::string_view word = rest.substr(0, end);
    std::string arg = FillPlaceholders(word, first, second);
    if (!arg.empty()) command.args.push_back(std::move(arg));
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  return command;
}

}  // namespace tarnway
