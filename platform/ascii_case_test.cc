#include "platform/ascii_case.h"

#include <gtest/gtest.h>

#include <string>

namespace tarnway {
namespace {

TEST(UpperCaseTest, ChangesPlainLettersOnly) {
  std::string text = "Joe Blow 2nd";
  UpperCase(text);
  EXPECT_EQ(text, "JOE BLOW 2ND");

  // Every other byte stays as it is, whatever the host's locale makes of it
  // (0xE4 is a letter in Latin-1).
  std::string every_byte;
  for (int c = 0; c < 256; ++c) every_byte.push_back(static_cast<char>(c));
  std::string expected = every_byte;
  expected.replace('a', 26, "ABCDEFGHIJKLMNOPQRSTUVWXYZ");
  UpperCase(every_byte);
  EXPECT_EQ(every_byte, expected);
}

}  // namespace
}  // namespace tarnway
