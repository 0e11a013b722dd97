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

TEST(TrimTest, RemovesBlanksButNeverTheLastCharacter) {
  const struct {
    const char* text;
    const char* left;
    const char* right;
    const char* both;
  } cases[] = {
      {"  AB  ", "AB  ", "  AB", "AB"},
      {"   ", " ", " ", " "},
      {" ", " ", " ", " "},
      {"", "", "", ""},
      {"A", "A", "A", "A"},
      {"A B", "A B", "A B", "A B"},
      {"\tA\t", "\tA\t", "\tA\t", "\tA\t"},  // only the space is a blank
  };
  for (const auto& c : cases) {
    std::string left = c.text, right = c.text, both = c.text;
    TrimLeft(left);
    TrimRight(right);
    TrimBoth(both);
    EXPECT_EQ(left, c.left) << '"' << c.text << '"';
    EXPECT_EQ(right, c.right) << '"' << c.text << '"';
    EXPECT_EQ(both, c.both) << '"' << c.text << '"';
  }
}

TEST(ReplacePlaceholderTest, ReplacesEveryOccurrence) {
  const struct {
    const char* text;
    const char* placeholder;
    const char* replacement;
    const char* expected;
  } cases[] = {
      {"ARJ.EXE e %1 %2", "%1", "\\QWK\\IN.ZIP", "ARJ.EXE e \\QWK\\IN.ZIP %2"},
      {"ARJ.EXE e %1 %2", "%3", "X", "ARJ.EXE e %1 %2"},
      {"zip %1 %1", "%1", "A.ZIP", "zip A.ZIP A.ZIP"},
      {"zip %1", "", "X", "zip %1"},
      {"%1%1", "%1", "", ""},
      // The search starts again at the front, so an occurrence that the
      // replacement forms with its neighbours is replaced too.
      {"%11", "%1", "%", "%"},
      {"a%%11b", "%1", "", "ab"},
  };
  for (const auto& c : cases) {
    std::string text = c.text;
    ReplacePlaceholder(text, c.placeholder, c.replacement);
    EXPECT_EQ(text, c.expected) << c.text << " / " << c.placeholder;
  }
}

TEST(ReplacePlaceholderTest, CutsAt255AndSearchesOnInTheCutText) {
  std::string text = "X%1Y";
  ReplacePlaceholder(text, "%1", std::string(300, 'r'));
  EXPECT_EQ(text, "X" + std::string(254, 'r'));

  // The second placeholder survives the first cut and is replaced.
  text = "%1%1" + std::string(200, 'x');
  ReplacePlaceholder(text, "%1", std::string(100, 'y'));
  EXPECT_EQ(text, std::string(200, 'y') + std::string(55, 'x'));

  // The second placeholder falls behind the cut and is gone.
  text = "%1" + std::string(250, 'a') + "%1";
  ReplacePlaceholder(text, "%1", std::string(10, 'b'));
  EXPECT_EQ(text, std::string(10, 'b') + std::string(245, 'a'));
}

TEST(ReplacePlaceholderTest, AReplacementHoldingThePlaceholderEnds) {
  std::string text = "unzip %1 -d %1";
  ReplacePlaceholder(text, "%1", "[%1]");
  EXPECT_EQ(text, "unzip [%1] -d [%1]");

  text = "%1";
  ReplacePlaceholder(text, "%1", "%1%1");
  EXPECT_EQ(text, "%1%1");

  // Growing towards the cut: still ends, at 255 characters.
  text = std::string(100, '%') + "1";
  ReplacePlaceholder(text, "%1", "%1%1%1");
  EXPECT_LE(text.size(), kMaxText);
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
  EXPECT_LT(PlainNumber("-" + std::string(40, '9')).value(), -99999999999);
}

}  // namespace
}  // namespace tarnway
