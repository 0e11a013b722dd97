#include "common/text.h"

#include <cstdint>
#include <string>

#include <gtest/gtest.h>

namespace tarnway {
namespace {

TEST(TextToIntTest, ReadsWholeDecimalAndDollarHexNumbersOnly) {
  const struct {
    const char* text;
    std::int32_t expected;
  } cases[] = {
      {" 42 ", 42},
      {"+7", 7},
      {"-15", -15},
      {"007", 7},
      {"00000000000000000042", 42},
      {"2147483647", 2147483647},
      {"-2147483647", -2147483647},
      {"2147483648", 0},
      {"-2147483648", 0},
      {"99999999999999999999", 0},
      {"$1F", 31},
      {"$ff", 255},
      {"$FFFFFFFF", -1},
      {"$000000001", 1},
      {"$80000000", INT32_MIN},
      {"-$1F", -31},
      {"-$80000000", 0},
      {"$100000000", 0},
      {"12 34", 0},
      {"3.5", 0},
      {"", 0},
      {"   ", 0},
      {"+", 0},
      {"-", 0},
      {"$", 0},
      {"-$", 0},
      {"$G", 0},
      {"0x10", 0},
      {"--5", 0},
      {"- 5", 0},
      {"\t5", 0},
      {"5\r", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(TextToInt(c.text), c.expected) << '"' << c.text << '"';
}

}  // namespace
}  // namespace tarnway
