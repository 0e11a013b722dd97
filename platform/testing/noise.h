// Bytes that no archiver can compress, the same for the same seed: stored
// and deflated members keep their size, and a file of them fills a disk as
// fast as it is written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace tarnway {

inline std::string Noise(std::size_t size, std::uint32_t seed) {
  std::string text(size, ' ');
  for (char& c : text) {
    seed = seed * 1664525u + 1013904223u;
    c = static_cast<char>(seed >> 24);
  }
  return text;
}

}  // namespace tarnway
