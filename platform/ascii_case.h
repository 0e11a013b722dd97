// The one letter-case change of the system: MS-DOS names, answers and keys
// change case in "a" to "z" only, whatever the host's locale.
#pragma once

#include <string>
#include <string_view>

namespace tarnway {

constexpr char UpperAscii(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

inline void UpperCase(std::string& text) {
  for (char& c : text) c = UpperAscii(c);
}

inline std::string UpperCased(std::string_view text) {
  std::string upper(text);
  UpperCase(upper);
  return upper;
}

}  // namespace tarnway
