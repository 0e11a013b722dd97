#include "common/console_prompts.h"

#include "common/file_helpers.h"
#include "common/run_stop.h"
#include "platform/ascii_case.h"

namespace tarnway {

namespace {

constexpr std::size_t kProgressField = 12;

}  // namespace

void WriteText(Console& console, std::string_view text) {
  const Status status = console.Write(text);
  if (status != kOk) StopWithRuntimeError(console, status);
}

void WriteLine(Console& console, std::string_view text) {
  std::string line(text);
  line += '\n';
  WriteText(console, line);
}

std::string AskChoice(Console& console, std::string_view question, std::string_view allowed) {
  // From before the question appears until it is answered, no key is echoed.
  KeyHold hold(console);
  WriteLine(console, question);
  for (;;) {
    const int key = console.ReadKey();
    if (key < 0) return "N";
    const char c = UpperAscii(static_cast<char>(key));
    if (allowed.find(c) != std::string_view::npos) return std::string(1, c);
  }
}

void BeginProgress(Console& console) {
  WriteText(console, "  Processing: " + std::string(kProgressField, ' '));
}

void ShowProgressItem(Console& console, std::string_view file_name) {
  std::string name = BaseName(file_name);
  if (name.size() > kProgressField) name.resize(kProgressField);
  std::string text(kProgressField, '\b');
  text += std::string(kProgressField - name.size(), ' ');
  text += name;
  WriteText(console, text);
}

void EndProgress(Console& console) { WriteText(console, "\n"); }

}  // namespace tarnway
