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

// Names that only look like a bulletin or a text file of the packet: the
// pointer file and the readers' marks are neither, and a text file never
// names one of the base's own files.
TEST(PacketNamesTest, TellsBulletinsAndTextFilesFromFilesThatLookLikeThem) {
  const struct {
    const char* name;
    bool bulletin;   // of the BBS BLTNET
    bool text_file;  // IsPacketTextFileName
  } cases[] = {
      {"BLT-1.5", true, true},      {"blt1", true, true},          {"BLTNET.PTR", false, true},
      {"bltnet.ptr", false, true},  {"BLTROCK.PTR", true, true},   {"BLTNET.RED", false, false},
      {"BLTNET.XTI", false, false}, {"NEWS", false, true},         {"MESSAGES.DAT", false, false},
      {"headers.dat", false, false}, {"VOTING.DAT", false, false}, {"CONTROL.DAT", false, false},
      {"NEWFILES.DAT", false, false}, {"001.NDX", false, false},   {"PERSONAL.NDX", false, false},
      {"DOOR.ID", false, true},     {"../NEWS", false, false},     {"*.*", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(IsBulletinName(c.name, "BLTNET"), c.bulletin);
    EXPECT_EQ(IsPacketTextFileName(c.name), c.text_file);
  }
  EXPECT_EQ(PointerFileName("A.B"), "A.B.PTR");
  EXPECT_EQ(PointerFileName("../ROCK"), "");
}

}  // namespace
}  // namespace tarnway
