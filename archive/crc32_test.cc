// The zip CRC-32 in both its forms against the bit-by-bit definition.
#include "archive/crc32.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace tarnway {
namespace {

// The definition, one bit at a time.
std::uint32_t BitwiseCrc(std::uint32_t crc, const std::uint8_t* data, std::size_t size) {
  for (std::size_t i = 0; i < size; ++i) {
    crc ^= data[i];
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? 0xEDB88320u ^ (crc >> 1) : crc >> 1;
  }
  return crc;
}

std::vector<std::uint8_t> Noise(std::size_t size) {
  std::vector<std::uint8_t> bytes(size);
  std::uint32_t seed = 7;
  for (std::uint8_t& b : bytes) {
    seed = seed * 1664525u + 1013904223u;
    b = static_cast<std::uint8_t>(seed >> 24);
  }
  return bytes;
}

TEST(Crc32Test, TheCheckValueOfTheStandard) {
  const std::string text = "123456789";
  const auto* data = reinterpret_cast<const std::uint8_t*>(text.data());
  EXPECT_EQ(~Crc32Update(0xFFFFFFFFu, data, text.size()), 0xCBF43926u);
  EXPECT_EQ(~Crc32UpdateByTables(0xFFFFFFFFu, data, text.size()), 0xCBF43926u);
}

// Lengths around the steps of both forms (16 bytes, and the 64 the folding
// needs), at every alignment of a 16-byte lane, from two starting values.
TEST(Crc32Test, BothFormsFollowTheDefinitionAtEveryLengthAndAlignment) {
  const std::vector<std::uint8_t> bytes = Noise(70000);
  const std::size_t lengths[] = {0, 1, 15, 16, 17, 63, 64, 65, 79, 80, 127, 128, 129,
                                 1000, 4099, 65536 + 7};
  for (const std::uint32_t start : {0xFFFFFFFFu, 0x12345678u}) {
    for (const std::size_t length : lengths) {
      for (std::size_t offset = 0; offset < 16; ++offset) {
        const std::uint8_t* data = bytes.data() + offset;
        const std::uint32_t expected = BitwiseCrc(start, data, length);
        EXPECT_EQ(Crc32Update(start, data, length), expected) << length << " at " << offset;
        EXPECT_EQ(Crc32UpdateByTables(start, data, length), expected)
            << length << " at " << offset;
      }
    }
  }
}

TEST(Crc32Test, ASumTakenPieceByPieceIsTheSumOfTheWhole) {
  const std::vector<std::uint8_t> bytes = Noise(5000);
  const std::uint32_t whole = Crc32Update(0xFFFFFFFFu, bytes.data(), bytes.size());
  for (const std::size_t cut : {1u, 63u, 64u, 100u, 4999u}) {
    const std::uint32_t first = Crc32Update(0xFFFFFFFFu, bytes.data(), cut);
    EXPECT_EQ(Crc32Update(first, bytes.data() + cut, bytes.size() - cut), whole) << cut;
  }
}

}  // namespace
}  // namespace tarnway
