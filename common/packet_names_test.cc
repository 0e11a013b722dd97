/*
 * Runs one table of names through both checks, so each row states the two verdicts side by side.
 * The verdicts part only at ".HIDDEN" and "...", where a leading dot is allowed in a file name but
 * not in an id.
 */
#include "common/packet_names.h"

#include <gtest/gtest.h>

#include <string>

namespace tarnway {
namespace {

TEST(PacketNamesTest, TellsNamesThatStayInTheirDirectory) {
  const struct {
    // A std::string rather than a char pointer, so that the row with a NUL inside keeps its five
    // bytes.
    std::string name;
    bool file_name;  // IsSafePacketFileName
    bool bbs_id;     // IsSafeBbsId
  } cases[] = {
      {"NEWS", true, true},
      {"BLT-1.5", true, true},
      {"news.txt", true, true},
      {"A B", true, true},
      {"ROCK,1", true, true},
      {"", false, false},
      {".", false, false},
      {"..", false, false},
      {".HIDDEN", true, false},  // a dot file names no ordinary file anyway
      {"...", true, false},
      {"../NEWS", false, false},
      {"A/B", false, false},
      {"/", false, false},
      {"A\\B", false, false},
      {"C:NEWS", false, false},
      {"*.*", false, false},
      {"*.NDX", false, false},
      {"N?WS", false, false},
      {std::string("NE\0WS", 5), false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("name \"" + c.name + "\"");
    EXPECT_EQ(IsSafePacketFileName(c.name), c.file_name);
    EXPECT_EQ(IsSafeBbsId(c.name), c.bbs_id);
  }
}

}  // namespace
}  // namespace tarnway
