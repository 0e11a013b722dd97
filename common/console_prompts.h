// Console lines, single-key questions and the progress line. Every write
// that fails stops the run with a run-time error.
#pragma once

#include <string>
#include <string_view>

#include "platform/console.h"

namespace tarnway {

// Writes the text and ends the line.
void WriteLine(Console& console, std::string_view text);
// Writes the text as it is.
void WriteText(Console& console, std::string_view text);

// Writes the question on a line of its own and reads keys until one of
// `allowed` (upper-case letters) is pressed, "y" counting as "Y". Returns
// that letter. At the end of input the answer is "N", which changes nothing.
std::string AskChoice(Console& console, std::string_view question, std::string_view allowed);

// "  Processing: " and a 12-column field for the item names.
void BeginProgress(Console& console);
// Moves back over the field and shows the bare file name right-aligned in it.
void ShowProgressItem(Console& console, std::string_view file_name);
void EndProgress(Console& console);

}  // namespace tarnway
