// A block that tells where it came from: block n carries its number in text,
// the rest of it a byte pattern of n, so that a test sees at once which block
// landed where.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>

#include "msgbase/records.h"

namespace tarnway {

inline Block TestBlock(int n) {
  Block block{};
  block.fill(static_cast<std::uint8_t>(n & 0xFF));
  const std::string tag = "B" + std::to_string(n);
  std::copy(tag.begin(), tag.end(), block.begin());
  return block;
}

}  // namespace tarnway
