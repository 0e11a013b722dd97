/*
 * Pins down the bytes that the packet and base builders produce, largely against literals laid out
 * field by field. The early tests cover single pieces: a header, a message, index records, a file
 * list line and name matching. The later ones chain these into whole packets and bases, ask the
 * builder for its bytes, then write to a MemoryFileSystem and look at the resulting names and
 * contents. Block numbers tie the two together: each message's size moves every later header, and
 * the index bytes must follow.
 */
#include "msgbase/testing/packet_builder.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/testing/memory_file_system.h"

namespace tarnway {
namespace {

using namespace std::string_literals;

// Appends byte by byte, so zero bytes are kept; a plain C string literal would end at the first
// one.
std::string Bytes(std::initializer_list<unsigned> values) {
  std::string out;
  for (unsigned v : values) out += static_cast<char>(v);
  return out;
}

// Both numbers have two different bytes, so a swapped byte order shows: 0x0102 must come out as 02
// 01 and 0x0304 as 04 03. The count field reads 3 because it includes the header besides the 2
// text blocks.
TEST(MakeHeaderTest, EveryFieldAtItsOffset) {
  MessageSpec m{.conference = 0x0102,
                .to = "JOHN SMITH",
                .from = "MARY JONES",
                .subject = "Re: the meeting",
                .date = "03-05-94",
                .time = "12:34",
                .text_blocks = 2,
                .status = '*',
                .msg_number = "4711",
                .password = "SECRET",
                .ref_number = "4700",
                .logical_number = 0x0304,
                .net_tag = '!'};
  const MsgHeader h = MakeHeader(m);
  const std::string expected = "*"s + "4711   " + "03-05-94" + "12:34" +
                               "JOHN SMITH               " + "MARY JONES               " +
                               "Re: the meeting          " + "SECRET      " + "4700    " +
                               "3     " + "\xE1" + Bytes({0x02, 0x01, 0x04, 0x03}) + "!";
  // Checks the literal itself: a miscounted blank above stops the test here instead of looking
  // like a wrong header.
  ASSERT_EQ(expected.size(), kBlockSize);
  EXPECT_EQ(std::string(h.begin(), h.end()), expected);
  EXPECT_TRUE(HeaderIsValid(h));
  EXPECT_EQ(HeaderBlockCount(h), 3);
}

TEST(MakeHeaderTest, LongTextsAreCutToTheirFields) {
  // The ten-character date loses its last two characters, giving 03-05-19. Uncut, it would run
  // into the time field, which follows directly, hence the check that 12:00 survives.
  const MsgHeader h = MakeHeader({.to = std::string(30, 'T'), .date = "03-05-1994"});
  EXPECT_EQ(FieldText(h, msg_header::kTo), std::string(25, 'T'));
  EXPECT_EQ(FieldText(h, msg_header::kDate), "03-05-19");
  EXPECT_EQ(FieldText(h, msg_header::kTime), "12:00");
}

TEST(MessageBytesTest, BodyFillsTheTextBlocks) {
  struct Case {
    std::string body;
    int text_blocks;
    int expected_blocks;
  };
  // Edges of the rounding: an empty body still takes one block, 128 bytes fill exactly one, and
  // 129 spill into a second. An explicit count wins both ways, padding a short body or cutting a
  // long one.
  const Case cases[] = {
      {"", 0, 1},
      {std::string(128, 'x'), 0, 1},
      {std::string(129, 'x'), 0, 2},
      {"short", 3, 3},
      {std::string(300, 'x'), 1, 1},  // cut to the blocks asked for
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body.size());
    const MessageSpec m{.body = c.body, .text_blocks = c.text_blocks};
    const std::string bytes = MessageBytes(m);
    ASSERT_EQ(bytes.size(), kBlockSize * static_cast<std::size_t>(c.expected_blocks + 1));
    const std::string text = bytes.substr(kBlockSize);
    const std::size_t kept = std::min(c.body.size(), text.size());
    EXPECT_EQ(text.substr(0, kept), c.body.substr(0, kept));
    // Past the kept body there may be only blanks. When the body fills the blocks, the search
    // starts at the end of the text and finds nothing, so those cases pass too.
    EXPECT_EQ(text.find_first_not_of(' ', kept), std::string::npos);
    EXPECT_EQ(HeaderBlockCount(MakeHeader(m)), c.expected_blocks + 1);
  }
}

// The override changes the header's count text alone. The message claiming 99 blocks is still its
// header and one text block, 256 bytes.
TEST(MessageBytesTest, BlockCountOverrideMakesADamagedHeader) {
  const MsgHeader h = MakeHeader({.block_count = "1"});
  EXPECT_FALSE(HeaderIsValid(h));
  EXPECT_EQ(MessageBytes({.block_count = "99"}).size(), 2 * kBlockSize);
}

TEST(RecordBytesTest, NdxAndLeadingBlocks) {
  // Each record is a four-byte Microsoft binary float, low byte first, then the conference byte.
  // 401 is 1.56640625 * 256, so the exponent byte is 0x81 + 8 = 0x89; the fraction times 128 is
  // 72.5, giving 0x48 and, for the half, 0x80.
  EXPECT_EQ(NdxBytes({1, 2, 401}, 7),
            Bytes({0, 0, 0, 0x81, 7, 0, 0, 0, 0x82, 7, 0, 0x80, 0x48, 0x89, 7}));
  EXPECT_EQ(NdxBytes({}), "");
  EXPECT_EQ(ProducerBlock("Produced by X"), "Produced by X" + std::string(115, ' '));
  const std::string notice = RepackNoticeBlock("Created By Tarnway.");
  EXPECT_EQ(notice, "Created By Tarnway." + std::string(63, ' ') + std::string(46, '\0'));
  // Every line ends with the separator, the last one included, and an empty line shows as two in a
  // row.
  EXPECT_EQ(QwkText({"one", "", "two"}), "one\xE3\xE3two\xE3");
}

TEST(NewFilesEntryTest, DateAndNameColumns) {
  const std::string line = NewFilesEntry("QWKTOOL.ZIP", 123456, "03-01-94", "A QWK tool");
  EXPECT_EQ(line, "QWKTOOL.ZIP     123456 03-01-94  A QWK tool");
  // The comparison above lets the test go on after a mismatch, so the length must be certain
  // before single characters are read.
  ASSERT_GE(line.size(), 31u);
  EXPECT_EQ(line[25], '-');  // character 26
  EXPECT_EQ(line[28], '-');  // character 29
  EXPECT_EQ(line.substr(23, 8), "03-01-94");
  EXPECT_EQ(line.substr(0, line.find(' ')), "QWKTOOL.ZIP");
  // A twelve-character name still leaves a blank before the size.
  EXPECT_EQ(NewFilesEntry("ABCDEFGH.ZIP", 1, "12-31-99", "x").substr(0, 13), "ABCDEFGH.ZIP ");
}

TEST(NamesUserTest, MatchesLikeTheTool) {
  EXPECT_TRUE(NamesUser("  john smith   ", "JOHN SMITH"));
  EXPECT_TRUE(NamesUser("JOHN SMITH", " john smith"));
  EXPECT_FALSE(NamesUser("JOHNSON", "JOHN"));
  EXPECT_FALSE(NamesUser("ALL", "JOHN SMITH"));
  // An empty user name matches nothing, not even an empty field.
  EXPECT_FALSE(NamesUser("", ""));
}

// A small packet: two conferences, three messages, one to the user.
PacketBuilder SmallPacket() {
  // Several tests depend on these exact values: the block numbers, the index bytes and the single
  // personal message, whose lower-case name also exercises case-blind matching.
  PacketBuilder p;
  p.BbsName("Demo Board")
      .BbsId("DEMO")
      .PacketDate("03-05-1994,21:30:45")
      .UserName("JOHN SMITH")
      .Conference(1, "General")
      .Conference(2, "Programming")
      .Message({.conference = 1, .to = "ALL", .body = "first"})
      .Message({.conference = 2, .to = "john smith", .text_blocks = 2})
      .Message({.conference = 1, .from = "JOHN SMITH"})
      .WelcomeNewsGoodbye("HELLO", "NEWS", "BYE");
  return p;
}

TEST(PacketBuilderTest, ControlDatLines) {
  // The tenth line is the message count, 3; the eleventh is 1, two conferences minus one.
  EXPECT_EQ(SmallPacket().ControlDat(),
            "Demo Board\r\n"
            "Anytown, USA\r\n"
            "555-555-0100\r\n"
            "Sysop\r\n"
            "1234,DEMO\r\n"
            "03-05-1994,21:30:45\r\n"
            "JOHN SMITH\r\n"
            "\r\n"
            "0\r\n"
            "3\r\n"
            "1\r\n"
            "1\r\nGeneral\r\n"
            "2\r\nProgramming\r\n"
            "HELLO\r\nNEWS\r\nBYE\r\n");
}

TEST(PacketBuilderTest, ControlDatOverridesAndUndeclaredConferences) {
  PacketBuilder p;
  // Conferences 7 and 5 are known only from messages and are listed in ascending order after the
  // declared one, not in message order. The override replaces a computed 2, and the long first
  // line is not cut.
  p.Conference(3, "Third")
      .Message({.conference = 7})
      .Message({.conference = 5})
      .ControlLine(1, std::string(100, 'B'))
      .ControlLine(11, "99999999")
      .TrailingLines({"ONLY"})
      .UnixLineEnds();
  EXPECT_EQ(p.ControlDat(),
            std::string(100, 'B') +
                "\nAnytown, USA\n555-555-0100\nSysop\n1234,TESTBBS\n03-05-1994,12:00:00\n"
                "JOHN SMITH\n\n0\n2\n99999999\n3\nThird\n5\nConference 5\n7\nConference 7\n"
                "ONLY\n");
}

TEST(PacketBuilderTest, MessagesAndIndexBytes) {
  const PacketBuilder p = SmallPacket();
  // Producer block, then messages of 2, 3 and 2 blocks at blocks 2, 4 and 7.
  EXPECT_EQ(p.BlockOf(0), 2);
  EXPECT_EQ(p.BlockOf(1), 4);
  EXPECT_EQ(p.BlockOf(2), 7);
  const std::string dat = p.MessagesDat();
  // 1 + 2 + 3 + 2 blocks, headers counted.
  ASSERT_EQ(dat.size(), 8 * kBlockSize);
  EXPECT_EQ(dat.substr(0, 20), "Produced by Qmail...");
  EXPECT_EQ(dat.substr(kBlockSize, 8), " 1      ");
  EXPECT_EQ(dat.substr(kBlockSize + 116, 6), "2     ");
  EXPECT_EQ(dat.substr(2 * kBlockSize, 5), "first");
  EXPECT_EQ(dat.substr(3 * kBlockSize + 21, 10), "john smith");
  EXPECT_EQ(dat.substr(3 * kBlockSize + 123, 2), Bytes({2, 0}));
  // Blocks count from 1 but offsets from 0, so the header at block 7 starts at 6 * 128.
  EXPECT_EQ(dat.substr(6 * kBlockSize + 1, 7), "3      ");

  // Block 7 is 1.75 * 4: exponent byte 0x83, and 0.75 * 128 = 0x60.
  EXPECT_EQ(p.Ndx(1), Bytes({0, 0, 0, 0x82, 1, 0, 0, 0x60, 0x83, 1}));
  EXPECT_EQ(p.Ndx(2), Bytes({0, 0, 0, 0x83, 2}));
  EXPECT_EQ(p.Ndx(9), "");
  // The fifth byte is 0 here, although the message belongs to conference 2.
  EXPECT_EQ(p.PersonalNdx(), Bytes({0, 0, 0, 0x83, 0}));
}

TEST(PacketBuilderTest, WritesEveryFileIntoTheDirectory) {
  MemoryFileSystem fs;
  // The directory has to exist first; writing into a missing one fails with kPathNotFound, as a
  // later test shows.
  fs.AddDirectory("work");
  PacketBuilder p = SmallPacket();
  p.NewFiles({NewFilesEntry("A.ZIP", 10, "03-01-94", "first"), "   continued"})
      .File("BLT-1.1", "Bulletin\r\n", 0x1C650000)
      .File("002.ndx", "odd");  // replaces the generated index
  ASSERT_EQ(p.WriteTo(fs, "work/"), kOk);
  // The replacement is matched without regard to case, so only one index for conference 2 remains,
  // under the spelling given to File().
  EXPECT_EQ(fs.List("work"),
            (std::vector<std::string>{"001.NDX", "002.ndx", "BLT-1.1", "CONTROL.DAT",
                                      "MESSAGES.DAT", "NEWFILES.DAT", "PERSONAL.NDX"}));
  EXPECT_EQ(fs.ReadFile("work/CONTROL.DAT"), p.ControlDat());
  EXPECT_EQ(fs.ReadFile("work/MESSAGES.DAT"), p.MessagesDat());
  EXPECT_EQ(fs.ReadFile("work/002.NDX"), "odd");
  EXPECT_EQ(fs.ReadFile("work/NEWFILES.DAT"),
            "A.ZIP               10 03-01-94  first\r\n   continued\r\n");
  std::uint32_t stamp = 0;
  ASSERT_EQ(fs.GetStamp("work/BLT-1.1", &stamp), kOk);
  EXPECT_EQ(stamp, 0x1C650000u);
}

TEST(PacketBuilderTest, WithoutIndexesOrMessages) {
  MemoryFileSystem fs;
  ASSERT_EQ(SmallPacket().WithoutIndexes().WriteTo(fs, ""), kOk);
  EXPECT_EQ(fs.List(""), (std::vector<std::string>{"CONTROL.DAT", "MESSAGES.DAT"}));
  MemoryFileSystem fs2;
  ASSERT_EQ(SmallPacket().WithoutMessages().WriteTo(fs2, ""), kOk);
  // Dropping the messages drops the indexes as well, PERSONAL.NDX included.
  EXPECT_EQ(fs2.List(""), (std::vector<std::string>{"CONTROL.DAT"}));
}

TEST(PacketBuilderTest, LowerCaseNamesAndACutControlFile) {
  MemoryFileSystem fs;
  PacketBuilder p = SmallPacket();
  // The cut shortens only the text: the eleventh line still counts both conferences, and 002.ndx
  // is still written though its conference is no longer listed.
  p.LowerCaseNames().CutControlDat(13).File("BLT-1", "kept as given");
  ASSERT_EQ(p.WriteTo(fs, ""), kOk);
  EXPECT_EQ(fs.List(""), (std::vector<std::string>{"001.ndx", "002.ndx", "BLT-1", "control.dat",
                                                   "messages.dat", "personal.ndx"}));
  // Eleven header lines and the first conference's number and name.
  EXPECT_EQ(fs.ReadFile("control.dat"),
            "Demo Board\r\nAnytown, USA\r\n555-555-0100\r\nSysop\r\n1234,DEMO\r\n"
            "03-05-1994,21:30:45\r\nJOHN SMITH\r\n\r\n0\r\n3\r\n1\r\n1\r\nGeneral\r\n");
}

TEST(PacketBuilderTest, WriteFailureIsReturned) {
  MemoryFileSystem fs;
  EXPECT_EQ(SmallPacket().WriteTo(fs, "missing/"), kPathNotFound);
  // MESSAGES.DAT alone needs 1024 bytes, so the space runs out during the write.
  fs.SetCapacity(300);
  EXPECT_EQ(SmallPacket().WriteTo(fs, ""), kDiskWriteError);
}

TEST(BaseBuilderTest, IndexesListNewestFirst) {
  BaseBuilder b;
  b.UserName("JOHN SMITH")
      .Message({.conference = 1, .to = "JOHN SMITH"})                     // block 1
      .Message({.conference = 2, .from = "JOHN SMITH", .text_blocks = 2})  // block 3
      .Message({.conference = 1, .to = "JOHN SMITH", .from = "JOHN SMITH"});  // block 6
  EXPECT_EQ(b.BlockOf(2), 6);
  EXPECT_EQ(b.BlockCount(), 7);
  // Newest first: block 6 (1.5 * 4, bytes 0x40 0x83) comes before block 1. The fifth byte is 0 in
  // a stored base, which is why PERSONAL.NDX, listing the same two messages, can equal this index.
  EXPECT_EQ(b.Ndx(1), Bytes({0, 0, 0x40, 0x83, 0, 0, 0, 0, 0x81, 0}));
  EXPECT_EQ(b.Ndx(2), Bytes({0, 0, 0x40, 0x82, 0}));
  EXPECT_EQ(b.PersonalNdx(), b.Ndx(1));
  EXPECT_EQ(b.OldRepliesNdx(), Bytes({0, 0, 0x40, 0x83, 0, 0, 0, 0x40, 0x82, 0}));

  MemoryFileSystem fs;
  // This changes the builder itself, but only the file's name: the old-replies records stay as
  // checked above.
  ASSERT_EQ(b.OldRepliesConf("77").WriteTo(fs, ""), kOk);
  EXPECT_EQ(fs.List(""), (std::vector<std::string>{"001.NDX", "002.NDX", "77.NDX",
                                                   "MESSAGES.DAT", "PERSONAL.NDX"}));
  EXPECT_EQ(fs.ReadFile("MESSAGES.DAT").size(), 7 * kBlockSize);
  EXPECT_EQ(fs.ReadFile("MESSAGES.DAT").substr(0, kBlockSize),
            std::string(reinterpret_cast<const char*>(MakeHeader(b.messages()[0]).data()),
                        kBlockSize));
}

TEST(BaseBuilderTest, LeadingBlockMovesTheFirstMessageToBlockTwo) {
  BaseBuilder b;
  // The default sender and recipient do not match NOBODY, so the personal and old-replies indexes
  // have no records and neither file is written.
  b.LeadingBlock(RepackNoticeBlock("Created By Tarnway.")).Message({}).UserName("NOBODY");
  EXPECT_EQ(b.BlockOf(0), 2);
  EXPECT_EQ(b.Ndx(1), Bytes({0, 0, 0, 0x82, 0}));
  MemoryFileSystem fs;
  ASSERT_EQ(b.WriteTo(fs, ""), kOk);
  EXPECT_EQ(fs.List(""), (std::vector<std::string>{"001.NDX", "MESSAGES.DAT"}));
  EXPECT_EQ(fs.ReadFile("MESSAGES.DAT").substr(0, 19), "Created By Tarnway.");
}

}  // namespace
}  // namespace tarnway
