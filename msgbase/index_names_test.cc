/*
 * Checks the conversions between index file names, keys and conference numbers, which need no file
 * system. The table takes each file name through key, number and canonical name in turn, so a
 * failing row shows which step went wrong.
 */
#include "msgbase/index_names.h"

#include <gtest/gtest.h>

namespace tarnway {
namespace {

TEST(IndexNamesTest, AConferenceIndexHasAtLeastThreeDigits) {
  EXPECT_EQ(ConferenceIndexName(0), "000.NDX");
  EXPECT_EQ(ConferenceIndexName(7), "007.NDX");
  EXPECT_EQ(ConferenceIndexName(12, ".IDX"), "012.IDX");
  EXPECT_EQ(ConferenceIndexName(1001), "1001.NDX");
  EXPECT_EQ(ConferenceIndexName(65535), "65535.NDX");
}

TEST(IndexNamesTest, KeysAndTheConferencesTheyName) {
  // 65536 is one above the range, so its key is kept as text like PERSONAL.
  const struct {
    const char* file_name;
    const char* key;
    int number;  // -1: none
    const char* canonical;
  } cases[] = {
      {"001.NDX", "001", 1, "001.NDX"},
      {"0001.ndx", "0001", 1, "001.NDX"},
      {"1.NDX", "1", 1, "001.NDX"},
      {"1234.ndx", "1234", 1234, "1234.NDX"},
      {"65535.NDX", "65535", 65535, "65535.NDX"},
      {"65536.NDX", "65536", -1, "65536.NDX"},
      {"PERSONAL.NDX", "PERSONAL", -1, "PERSONAL.NDX"},
      {" 1.NDX", " 1", -1, " 1.NDX"},
      {"-1.NDX", "-1", -1, "-1.NDX"},
      {".NDX", "", -1, ".NDX"},
      {"5000", "5000", 5000, "5000.NDX"},
      {"001.A.B", "001", 1, "001.NDX"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file_name);
    EXPECT_EQ(ConferenceKey(c.file_name), c.key);
    const std::optional<std::uint16_t> number = ConferenceNumberOf(ConferenceKey(c.file_name));
    // Widened to int, so that -1 can stand for no number without clashing with a conference from 0
    // to 65535.
    EXPECT_EQ(number ? int{*number} : -1, c.number);
    EXPECT_EQ(CanonicalIndexName(c.file_name, ".NDX"), c.canonical);
  }
}

}  // namespace
}  // namespace tarnway
