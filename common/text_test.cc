/*
 * Tables of texts and expected values pin down how TextToInt and PlainNumber read numbers.
 * TextToInt answers 0 for a text it refuses, while PlainNumber answers with no value, which keeps
 * "0" apart from a refusal.
 */
#include "common/text.h"

#include <cstdint>
#include <string>

#include <gtest/gtest.h>

namespace tarnway {
namespace {

// Hexadecimal digits are taken as a 32-bit pattern, so "$FFFFFFFF" is -1. A decimal is checked
// against 2147483647 before its sign counts, so "-2147483648" gives 0.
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

namespace tarnway {
namespace {

TEST(PlainNumberTest, DecimalDigitsAsAPersonTypesThem) {
  constexpr std::optional<std::int64_t> kNone;
  const struct {
    const char* text;
    std::optional<std::int64_t> value;
  } cases[] = {
      {"7", 7},          {" 14 ", 14},    {"-5", -5},      {"+3", 3},     {"007", 7},
      {"0", 0},          {"99999999999", 99999999999},     {"7 days", kNone},
      {"seven", kNone},  {"1O", kNone},   {"7.5", kNone},  {"", kNone},   {"   ", kNone},
      {"$1F", kNone},    {"1 2", kNone},  {"-", kNone},    {"+", kNone},  {"\t7", kNone},
      {"--7", kNone},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PlainNumber(c.text), c.value) << '"' << c.text << '"';
  }
  // Far too many digits: held at the end of the range, never wrapped.
  EXPECT_GT(PlainNumber(std::string(40, '9')).value(), 99999999999);
  // Eighteen nines already exceed INT64_MAX / 10, so the nineteenth digit sets the value to that
  // limit and later digits leave it there. The sign is applied after the loop, so the negative
  // number stops at the same distance from zero.
  EXPECT_LT(PlainNumber("-" + std::string(40, '9')).value(), -99999999999);
}

}  // namespace
}  // namespace tarnway
