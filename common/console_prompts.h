// Console lines, single-key questions and the progress line. A write that
// fails returns its status, and the stage that made it stops with it: a
// console that cannot be written is an I/O error like any other.
#pragma once

#include <string>
#include <string_view>

#include "platform/console.h"
#include "platform/status.h"

namespace tarnway {

// Writes the text and ends the line (Console::Write writes text as it is).
Status WriteLine(Console& console, std::string_view text);

// Writes the question on a line of its own and reads keys until one of
// `allowed` (upper-case letters) is pressed, "y" counting as "Y"; `*answer`
// is that letter. At the end of input the answer is "N", which changes
// nothing. A question that cannot be written reads no key.
Status AskChoice(Console& console, std::string_view question, std::string_view allowed,
                 std::string* answer);

// "  Processing: " and a 12-column field for the item names.
Status BeginProgress(Console& console);
// Moves back over the field and shows the bare file name right-aligned in it.
Status ShowProgressItem(Console& console, std::string_view file_name);
Status EndProgress(Console& console);

}  // namespace tarnway
