// FNV-1a, 64 bits: the soak's fingerprint of a message's bytes and its seed
// for a name, the same on every host.
#pragma once

#include <cstdint>
#include <string_view>

namespace tarnway::soak {

inline std::uint64_t FnvHash(std::string_view bytes) {
  std::uint64_t hash = 14695981039346656037ull;
  for (char c : bytes) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 1099511628211ull;
  }
  return hash;
}

}  // namespace tarnway::soak
