#include "archive/command_line.h"

#include <string_view>

namespace tarnway {

namespace {

std::string_view WithoutEndBlanks(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

// Replaces every occurrence, going on behind each inserted value, so a value
// that holds the placeholder itself is not replaced again.
std::string ReplaceAll(std::string_view text, std::string_view placeholder,
                       std::string_view value) {
  std::string result;
  std::size_t from = 0;
  for (;;) {
    const std::size_t at = text.find(placeholder, from);
    if (at == std::string_view::npos) break;
    result.append(text.substr(from, at - from));
    result.append(value);
    from = at + placeholder.size();
  }
  result.append(text.substr(from));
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
  const std::string_view first = WithoutEndBlanks(archive);
  const std::string_view second = WithoutEndBlanks(work_dir);
  while (!rest.empty()) {
    const std::size_t end = rest.find(' ');
    const std::string_view word = rest.substr(0, end);
    std::string arg = ReplaceAll(ReplaceAll(word, "%1", first), "%2", second);
    if (!arg.empty()) command.args.push_back(std::move(arg));
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  return command;
}

}  // namespace tarnway
