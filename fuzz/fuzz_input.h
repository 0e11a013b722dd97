// Fuzz inputs that carry several files. The files' bytes stand one after
// another, each ended by kFileSeparator; what follows the last separator is
// one more file. The seed corpora are made in this form by make_corpus.sh.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/reach.h"

namespace tarnway::fuzz {

inline constexpr std::string_view kFileSeparator = "\n=TWFILE=\n";

// At most `max_files` parts; the last one keeps any further separators.
inline std::vector<std::string> SplitFiles(const std::uint8_t* data, std::size_t size,
                                           std::size_t max_files) {
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> files;
  while (files.size() + 1 < max_files) {
    const std::size_t at = rest.find(kFileSeparator);
    if (at == std::string_view::npos) break;
    files.emplace_back(rest.substr(0, at));
    rest.remove_prefix(at + kFileSeparator.size());
  }
  files.emplace_back(rest);
  return files;
}

// Stops the fuzzer with a report naming the broken property.
[[noreturn]] void Fail(const char* what);

inline void Check(bool ok, const char* what) {
  if (!ok) Fail(what);
}

// The part "NAME\n" and its bytes as a name and the bytes; false when the
// part has no name line (no line feed, or an empty first line).
inline bool SplitNamed(std::string_view part, std::string* name, std::string* bytes) {
  const std::size_t eol = part.find('\n');
  if (eol == std::string_view::npos || eol == 0) return false;
  *name = part.substr(0, eol);
  *bytes = part.substr(eol + 1);
  return true;
}

// Runs one input of a target, counting it (fuzz/reach.h).
inline int RunInput(void (*run)(const std::uint8_t*, std::size_t), const std::uint8_t* data,
                    std::size_t size) {
  CountInput();
  run(data, size);
  return 0;
}

}  // namespace tarnway::fuzz
