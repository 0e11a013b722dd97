/*
 * Closes a running hash into raw bytes and spells such bytes as hex text.
 */
#include "msgbase/sha256.h"

namespace tarnway {

Sha256::Digest Sha256::Finish() {
  Digest digest;
  sha256_digest(&context_, digest.size(), digest.data());
  return digest;
}

std::string Sha256::Hex(const Digest& digest) {
  constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(2 * digest.size());
  for (const std::uint8_t byte : digest) {
    // High four bits first: 0xBA gives "ba".
    hex += kDigits[byte >> 4];
    hex += kDigits[byte & 0x0F];
  }
  return hex;
}

}  // namespace tarnway
