// Fuzz inputs that carry several files. The files' bytes stand one after
// another, each ended by kFileSeparator; what follows the last separator is
// one more file. The seed corpora are made in this form by make_corpus.sh.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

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

}  // namespace tarnway::fuzz
