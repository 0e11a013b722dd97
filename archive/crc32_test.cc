// The zip CRC-32 against its check value and the bit-by-bit definition.
#include "archive/crc32.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace tarnway {
namespace {

// The definition, one bit at a time, on the complemented running value.
std::uint32_t BitwiseCrc(std::uint32_t crc, const std::uint8_t* data, std::size_t size) {
  crc = ~crc;
  for (std::size_t i = 0; i < size; ++i) {
    crc ^= data[i];
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? 0xEDB88320u ^ (crc >> 1) : crc >> 1;
  }
  return ~crc;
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
  EXPECT_EQ(Crc32(0, text.data(), text.size()), 0xCBF43926u);
  EXPECT_EQ(Crc32(0, text.data(), 0), 0u);
  EXPECT_EQ(Crc32(0, "a", 1), 0xE8B7BE43u);
}

// Lengths around the steps a vector implementation takes (16 and 64 bytes,
// a page), at every alignment of a 16-byte lane, from no bytes before and
// from some.
TEST(Crc32Test, FollowsTheDefinitionAtEveryLengthAndAlignment) {
  const std::vector<std::uint8_t> bytes = Noise(70000);
  const std::size_t lengths[] = {0, 1, 15, 16, 17, 63, 64, 65, 79, 80, 127, 128, 129,
                                 1000, 4099, 65536 + 7};
  for (const std::uint32_t start : {0u, 0x12345678u}) {
    for (const std::size_t length : lengths) {
      for (std::size_t offset = 0; offset < 16; ++offset) {
        const std::uint8_t* data = bytes.data() + offset;
        EXPECT_EQ(Crc32(start, data, length), BitwiseCrc(start, data, length))
            << length << " at " << offset;
      }
    }
  }
}

TEST(Crc32Test, ASumTakenPieceByPieceIsTheSumOfTheWhole) {
  const std::vector<std::uint8_t> bytes = Noise(5000);
  const std::uint32_t whole = Crc32(0, bytes.data(), bytes.size());
  for (const std::size_t cut : {1u, 63u, 64u, 100u, 4999u}) {
    const std::uint32_t first = Crc32(0, bytes.data(), cut);
    EXPECT_EQ(Crc32(first, bytes.data() + cut, bytes.size() - cut), whole) << cut;
  }
}

}  // namespace
}  // namespace tarnway
