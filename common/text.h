// Text and number helpers shared by the configuration, control-file, header
// and command-line code. Blanks are the space character only; case changes
// touch "a" to "z" and "A" to "Z" only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tarnway {

// The longest text the tool's fixed-size texts hold.
inline constexpr std::size_t kMaxText = 255;

// The value of a decimal ("-15", " 42 ") or "$"-hexadecimal ("$1F") number
// that fills the whole text (blanks around it allowed); 0 for anything else.
std::int32_t TextToInt(std::string_view text);

// The first `n` characters of `text` (all of it when shorter).
inline std::string Cut(std::string_view text, std::size_t n) {
  return std::string(text.substr(0, n));
}

}  // namespace tarnway
