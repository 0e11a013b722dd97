/*
 * Writes the message lines, single-key questions and progress display of a run to a Console, one
 * Write per call. The progress line works by overwriting: BeginProgress must come first to lay out
 * the blank field, because ShowProgressItem steps back over twelve columns before it writes.
 * EndProgress then leaves the line.
 */
#include "common/console_prompts.h"

#include "common/file_helpers.h"
#include "platform/ascii_case.h"

namespace tarnway {

namespace {

constexpr std::size_t kProgressField = 12;

}  // namespace

Status WriteLine(Console& console, std::string_view text) {
  std::string line(text);
  line += '\n';
  return console.Write(line);
}

Status AskChoice(Console& console, std::string_view question, std::string_view allowed,
                 std::string* answer) {
  // From before the question appears until it is answered, no key is echoed.
  KeyHold hold(console);
  RETURN_IF_ERROR(WriteLine(console, question));
  for (;;) {
    const int key = console.ReadKey();
    if (key < 0) {
      *answer = "N";
      return kOk;
    }
    const char c = UpperAscii(static_cast<char>(key));
    if (allowed.find(c) != std::string_view::npos) {
      *answer = std::string(1, c);
      return kOk;
    }
  }
}

Status BeginProgress(Console& console) {
  return console.Write("  Processing: " + std::string(kProgressField, ' '));
}

Status ShowProgressItem(Console& console, std::string_view file_name) {
  std::string name = BaseName(file_name);
  // Cutting the name first keeps the blank count below from wrapping under zero, and the cursor
  // ends where it started: MSG.NDX (7) gets 5 blanks.
  if (name.size() > kProgressField) name.resize(kProgressField);
  std::string text(kProgressField, '\b');
  text += std::string(kProgressField - name.size(), ' ');
  text += name;
  return console.Write(text);
}

Status EndProgress(Console& console) { return console.Write("\n"); }

}  // namespace tarnway
