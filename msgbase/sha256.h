// SHA-256 (FIPS 180-4), for telling files apart by their content. Nettle
// computes it, with the processor's SHA instructions where it has them.
#pragma once

#include <nettle/sha2.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tarnway {

class Sha256 {
 public:
  using Digest = std::array<std::uint8_t, SHA256_DIGEST_SIZE>;

  Sha256() { sha256_init(&context_); }

  void Update(const void* data, std::size_t n) {
    sha256_update(&context_, n, static_cast<const std::uint8_t*>(data));
  }
  void Update(std::string_view text) { Update(text.data(), text.size()); }
  // The digest of everything given to Update; the object is spent after it.
  Digest Finish();

  // The digest as 64 lower-case hexadecimal digits.
  static std::string Hex(const Digest& digest);

 private:
  sha256_ctx context_;
};

}  // namespace tarnway
