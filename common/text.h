// Text and number helpers shared by the configuration, control-file, header
// and command-line code. Blanks are the space character only; case changes
// touch "a" to "z" and "A" to "Z" only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarnway {

// The longest text the tool's fixed-size texts hold.
inline constexpr std::size_t kMaxText = 255;

// The value of a decimal ("-15", " 42 ") or "$"-hexadecimal ("$1F") number
// that fills the whole text (blanks around it allowed); 0 for anything else.
std::int32_t TextToInt(std::string_view text);

// The value of a number written in plain decimal digits, blanks around it
// and a sign before it allowed ("7", " 14 ", "-5", "+3", "007"), as a
// person types a number into a settings file; none for anything else ("7
// days", "seven", "1O", "7.5", "$1F", an empty or blank text). A value past
// the 64-bit range is held at its end, so that it is still out of any
// range a caller gives.
std::optional<std::int64_t> PlainNumber(std::string_view text);

// `text` without the blanks at either end ("  7 " is "7"; a text of blanks
// is empty).
constexpr std::string_view Blankless(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

// The first `n` characters of `text` (all of it when shorter).
inline std::string Cut(std::string_view text, std::size_t n) {
  return std::string(text.substr(0, n));
}

}  // namespace tarnway
