#include "platform/ascii_case.h"

#include <gtest/gtest.h>

#include <string>

namespace tarnway {
namespace {

TEST(UpperCaseTest, ChangesPlainLettersOnly) {
  std::string text = "Joe Blow 2nd";
  UpperCase(text);
  EXPECT_EQ(text, "JOE BLOW 2ND");

  std::string every_byte;
  for (int c = 0; c < 256; ++c) every_byte.push_back(static_cast<char>(c));
  std::string upper = every_byte;
  UpperCase(upper);
  for (int c = 0; c < 256; ++c) {
    const int expected = (c >= 'a' && c <= 'z') ? c - 'a' + 'A' : c;
    EXPECT_EQ(static_cast<unsigned char>(upper[c]), expected) << "byte " << c;
  }
}

}  // namespace
}  // namespace tarnway
