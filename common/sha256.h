// SHA-256 (FIPS 180-4), for telling files apart by their content.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tarnway {

class Sha256 {
 public:
  using Digest = std::array<std::uint8_t, 32>;

  // How the blocks are compressed: with the processor's SHA instructions
  // where it has them (about ten times as fast), or in portable code; the
  // digest is the same.
  enum class Form { kFastest, kPortable };

  explicit Sha256(Form form = Form::kFastest);

  void Update(const void* data, std::size_t n);
  void Update(std::string_view text) { Update(text.data(), text.size()); }
  // The digest of everything given to Update; the object is spent after it.
  Digest Finish();

  // The digest as 64 lower-case hexadecimal digits.
  static std::string Hex(const Digest& digest);

 private:
  // Compresses `count` whole blocks of 64 bytes.
  void Compress(const std::uint8_t* blocks, std::size_t count);

  bool instructions_;
  std::array<std::uint32_t, 8> state_;
  std::array<std::uint8_t, 64> pending_{};
  std::size_t pending_size_ = 0;
  std::uint64_t total_bytes_ = 0;
};

}  // namespace tarnway
