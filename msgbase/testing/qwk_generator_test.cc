/*
 * Writes packets and bases into a file system held in memory and reads them back with small
 * parsers for headers, index records and text lines. The packet tests check that messages,
 * indexes, listings and stamps agree, that the seed fixes the output, and that the layouts differ
 * only in placement. The base tests check the newest-first order of the indexes and the size
 * reached when megabytes are asked for. Seeds are fixed, so limits such as "more than 10 to the
 * user" give the same result on each run.
 */
#include "msgbase/testing/qwk_generator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "common/dates.h"
#include "msgbase/records.h"
#include "msgbase/testing/packet_builder.h"
#include "platform/testing/memory_file_system.h"

namespace tarnway {
namespace {

// Blocks count from 1. A block outside the file gives an all-zero header instead of a read past
// the end.
MsgHeader HeaderAt(const std::string& dat, std::int32_t block) {
  MsgHeader h{};
  const std::size_t at = static_cast<std::size_t>(block - 1) * kBlockSize;
  if (block >= 1 && at + kBlockSize <= dat.size()) std::copy_n(dat.begin() + at, kBlockSize, h.begin());
  return h;
}

std::vector<std::int32_t> Records(const std::string& ndx) {
  // A partial record at the end is reported here, and the loop then stops at the last whole one.
  EXPECT_EQ(ndx.size() % kNdxRecordSize, 0u);
  std::vector<std::int32_t> blocks;
  for (std::size_t at = 0; at + kNdxRecordSize <= ndx.size(); at += kNdxRecordSize) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(ndx.data() + at);
    // The block number is stored as a Microsoft binary float in the record's first four bytes.
    blocks.push_back(MsbinToLong(bytes));
  }
  return blocks;
}

std::vector<std::uint8_t> ConfBytes(const std::string& ndx) {
  std::vector<std::uint8_t> bytes;
  // Starts at offset 4, the byte after the block number, and steps a record at a time.
  for (std::size_t at = 4; at < ndx.size(); at += kNdxRecordSize) bytes.push_back(static_cast<std::uint8_t>(ndx[at]));
  return bytes;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t from = 0;
  while (from < text.size()) {
    const std::size_t end = text.find("\r\n", from);
    EXPECT_NE(end, std::string::npos) << "every line ends in CR LF";
    // Without this break a missing line end would make the loop run for ever.
    if (end == std::string::npos) break;
    lines.push_back(text.substr(from, end - from));
    from = end + 2;
  }
  return lines;
}

bool IsEntryLine(const std::string& line) {
  // An entry has its MM-DD-YY date in columns 23 to 30, so its dashes fall at 25 and 28; headings
  // and indented extra lines don't match.
  return line.size() >= 31 && line[25] == '-' && line[28] == '-';
}

std::int32_t HeaderDay(const MsgHeader& h) {
  std::string date = FieldText(h, msg_header::kDate);
  // Puts the century before the two-digit year, judged by its first digit: "03-05-94" becomes
  // "03-05-1994", while "05" would become 2005.
  date.insert(6, date[6] == '9' ? "19" : "20");
  return DayNumber(date);
}

GenOptions PacketOptions() {
  GenOptions o;
  o.messages = 600;
  o.conferences = 4;
  o.user = "JOHN SMITH";
  o.bbs = "DEMO";
  o.date = "03-05-1994";
  o.newfiles = 25;
  o.bulletins = 2;
  o.seed = 7;
  return o;
}

TEST(GeneratedPacketTest, IndexesPointAtTheMessagesTheyList) {
  MemoryFileSystem fs;
  GenSummary summary;
  ASSERT_EQ(WritePacket(fs, "", PacketOptions(), &summary), kOk);
  const std::string dat = fs.ReadFile("MESSAGES.DAT");
  ASSERT_EQ(dat.size() % kBlockSize, 0u);
  EXPECT_EQ(static_cast<std::int64_t>(dat.size() / kBlockSize), summary.blocks);
  EXPECT_EQ(dat.substr(0, 8), "Produced");

  // Walk the file from block 2: the messages tile it without a gap.
  std::map<std::int32_t, MsgHeader> headers;
  std::set<int> text_blocks;
  // The step is the block count in each header, so one wrong count would make the next header
  // check fail or carry b past the end.
  for (std::int32_t b = 2; b <= summary.blocks;) {
    const MsgHeader h = HeaderAt(dat, b);
    ASSERT_TRUE(HeaderIsValid(h)) << "block " << b;
    headers[b] = h;
    // The header's count includes the header block itself, so one less is the length of the text.
    text_blocks.insert(HeaderBlockCount(h) - 1);
    b += HeaderBlockCount(h);
    ASSERT_LE(b, summary.blocks + 1);
  }
  EXPECT_EQ(headers.size(), 600u);
  EXPECT_EQ(*text_blocks.begin(), 1);
  EXPECT_LE(*text_blocks.rbegin(), 40);
  EXPECT_GE(*text_blocks.rbegin(), 20) << "long messages occur too";

  // Every message is listed once, in the index of its conference, in file
  // order, the conferences one after another.
  std::size_t listed = 0;
  // Kept across the conferences and not reset, so the check below also proves that each conference
  // lies wholly after the one before.
  std::int32_t previous = 0;
  for (std::uint16_t c = 1; c <= 4; ++c) {
    const std::string ndx = fs.ReadFile(ConferenceIndexName(c));
    for (std::uint8_t byte : ConfBytes(ndx)) EXPECT_EQ(byte, c);
    for (std::int32_t b : Records(ndx)) {
      ASSERT_TRUE(headers.count(b)) << b;
      EXPECT_EQ(ReadLe16(headers[b], msg_header::kConfNumber.offset), c);
      EXPECT_GT(b, previous);
      previous = b;
      ++listed;
    }
  }
  // With each record known to point at a header and the blocks strictly rising, equal counts mean
  // that no message is missing or listed twice.
  EXPECT_EQ(listed, headers.size());

  // PERSONAL.NDX lists exactly the messages to the user; some are from him.
  std::vector<std::int32_t> to_user;
  int from_user = 0, both = 0;
  const std::int32_t packet_day = DayNumber("03-05-1994");
  for (const auto& [b, h] : headers) {
    const bool to = NamesUser(FieldText(h, msg_header::kTo), "JOHN SMITH");
    const bool from = NamesUser(FieldText(h, msg_header::kFrom), "JOHN SMITH");
    if (to) to_user.push_back(b);
    from_user += from;
    both += to && from;
    EXPECT_LE(HeaderDay(h), packet_day);
    // NextMessage dates a message at most 3 days before the packet.
    EXPECT_GE(HeaderDay(h), packet_day - 3);
  }
  // The map is ordered by block, so to_user is in file order and the comparison checks the order
  // of the records too.
  EXPECT_EQ(Records(fs.ReadFile("PERSONAL.NDX")), to_user);
  EXPECT_GT(to_user.size(), 10u);
  EXPECT_GT(from_user, 5);
  EXPECT_GT(both, 0);
}

TEST(GeneratedPacketTest, ControlFileListingsAndStamps) {
  MemoryFileSystem fs;
  ASSERT_EQ(WritePacket(fs, "", PacketOptions(), nullptr), kOk);
  const std::vector<std::string> control = Lines(fs.ReadFile("CONTROL.DAT"));
  // Eleven lines up to the conference count, a number and a name for each of 4 conferences, then
  // the three text file names.
  ASSERT_EQ(control.size(), 11u + 8u + 3u);
  EXPECT_EQ(control[4], "1234,DEMO");
  EXPECT_EQ(control[5], "03-05-1994,21:30:45");
  EXPECT_EQ(control[6], "JOHN SMITH");
  EXPECT_EQ(control[9], "600");
  // This line holds the number of conferences less one, so 4 gives "3".
  EXPECT_EQ(control[10], "3");
  EXPECT_EQ(control[11], "1");
  // Conference pairs start at index 11, so the fourth one's number is at 11 + 3 * 2 = 17.
  EXPECT_EQ(control[17], "4");
  EXPECT_EQ(std::vector<std::string>(control.end() - 3, control.end()),
            (std::vector<std::string>{"WELCOME", "NEWS", "GOODBYE"}));
  for (const char* name : {"WELCOME", "NEWS", "GOODBYE", "DOOR.ID", "BLT-0.1", "BLT-0.2"}) {
    EXPECT_FALSE(fs.ReadFile(name).empty()) << name;
  }
  EXPECT_FALSE(fs.Exists("BLT-0.3"));

  // The BBS's heading lines are no entries; there are as many entry lines
  // as entries asked for, each dated within three weeks before the packet.
  const std::vector<std::string> listing = Lines(fs.ReadFile("NEWFILES.DAT"));
  int entries = 0;
  for (std::size_t i = 0; i < listing.size(); ++i) {
    if (!IsEntryLine(listing[i])) continue;
    // The heading takes the first three lines: title, rule and blank.
    EXPECT_GE(i, 3u);
    ++entries;
    std::string date = listing[i].substr(23, 8);
    date.insert(6, "19");
    EXPECT_LE(DayNumber(date), DayNumber("03-05-1994"));
    // The earliest day possible is 20 days before the packet: March 5 less 20 is February 13.
    EXPECT_GE(DayNumber(date), DayNumber("02-13-1994"));
    EXPECT_NE(listing[i].find(' '), 0u);
  }
  EXPECT_EQ(entries, 25);

  std::uint32_t stamp = 0;
  ASSERT_EQ(fs.GetStamp("NEWS", &stamp), kOk);
  EXPECT_EQ(FileStampText(stamp).date, "03-05-1994");
  EXPECT_EQ(FileStampText(stamp).time, "21:30");
}

TEST(GeneratedPacketTest, TheSeedDecidesEveryByte) {
  MemoryFileSystem a, b, c;
  GenOptions o = PacketOptions();
  ASSERT_EQ(WritePacket(a, "", o, nullptr), kOk);
  ASSERT_EQ(WritePacket(b, "", o, nullptr), kOk);
  o.seed = 8;
  ASSERT_EQ(WritePacket(c, "", o, nullptr), kOk);
  // The file names are compared first, so a file present in only one packet is caught before the
  // contents are looked at.
  ASSERT_EQ(a.List(""), b.List(""));
  for (const std::string& name : a.List("")) EXPECT_EQ(a.ReadFile(name), b.ReadFile(name)) << name;
  EXPECT_NE(a.ReadFile("MESSAGES.DAT"), c.ReadFile("MESSAGES.DAT"));
}

// The messages of one conference as its index lists them, header and text.
std::vector<std::string> ListedMessages(MemoryFileSystem& fs, std::uint16_t conference) {
  // Leaves out the block numbers, so the results can be compared between layouts that put the
  // messages in different places.
  const std::string dat = fs.ReadFile("MESSAGES.DAT");
  std::vector<std::string> messages;
  for (const std::int32_t b : Records(fs.ReadFile(ConferenceIndexName(conference)))) {
    const MsgHeader h = HeaderAt(dat, b);
    messages.push_back(dat.substr(static_cast<std::size_t>(b - 1) * kBlockSize,
                                  static_cast<std::size_t>(HeaderBlockCount(h)) * kBlockSize));
  }
  return messages;
}

// How often the conference changes from one message to the next in file order.
int ConferenceChanges(const std::string& dat, std::int64_t blocks) {
  int changes = 0;
  std::uint16_t previous = 0;
  for (std::int32_t b = 2; b <= blocks;) {
    const MsgHeader h = HeaderAt(dat, b);
    const std::uint16_t c = ReadLe16(h, msg_header::kConfNumber.offset);
    // 0 stands for no message yet, which works because conferences are numbered from 1.
    if (previous != 0 && c != previous) ++changes;
    previous = c;
    b += HeaderBlockCount(h);
  }
  return changes;
}

TEST(GeneratedPacketTest, LayoutsPlaceTheSameMessagesApart) {
  MemoryFileSystem grouped_fs;
  GenSummary grouped;
  ASSERT_EQ(WritePacket(grouped_fs, "", PacketOptions(), &grouped), kOk);
  // Four conferences lying one after another change three times, the fewest possible when all have
  // messages.
  EXPECT_EQ(ConferenceChanges(grouped_fs.ReadFile("MESSAGES.DAT"), grouped.blocks), 3);

  const struct {
    PacketLayout layout;
    bool reversed;  // each index newest first
    // A lower bound on the conference changes: 300 among 600 messages shows real mixing, while 3
    // is what grouped placement gives.
    int least_changes;
  } cases[] = {{PacketLayout::kInterleaved, false, 300}, {PacketLayout::kReverse, true, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.layout));
    MemoryFileSystem fs;
    GenOptions o = PacketOptions();
    o.layout = c.layout;
    GenSummary summary;
    ASSERT_EQ(WritePacket(fs, "", o, &summary), kOk);
    EXPECT_EQ(summary.blocks, grouped.blocks);
    const std::string dat = fs.ReadFile("MESSAGES.DAT");
    EXPECT_GE(ConferenceChanges(dat, summary.blocks), c.least_changes);
    for (std::uint16_t conference = 1; conference <= 4; ++conference) {
      std::vector<std::string> expected = ListedMessages(grouped_fs, conference);
      // Reverse lists the same messages from the last to the first, so the grouped list is turned
      // round before comparing.
      if (c.reversed) std::reverse(expected.begin(), expected.end());
      EXPECT_EQ(ListedMessages(fs, conference), expected) << "conference " << conference;
      const std::vector<std::int32_t> listed = Records(fs.ReadFile(ConferenceIndexName(conference)));
      // Sorted when read backwards means the block numbers fall from the first record to the last.
      EXPECT_TRUE(c.reversed ? std::is_sorted(listed.rbegin(), listed.rend())
                             : std::is_sorted(listed.begin(), listed.end()));
    }
    // PERSONAL.NDX lists the messages to the user in file order, whatever the layout.
    const std::vector<std::int32_t> personal = Records(fs.ReadFile("PERSONAL.NDX"));
    EXPECT_EQ(personal.size(), Records(grouped_fs.ReadFile("PERSONAL.NDX")).size());
    EXPECT_TRUE(std::is_sorted(personal.begin(), personal.end()));
    for (const char* name : {"CONTROL.DAT", "NEWS", "BLT-0.1", "NEWFILES.DAT"}) {
      // These files are made after the messages from the same random sequence, so they match only
      // if every layout leaves it in the same state.
      EXPECT_EQ(fs.ReadFile(name), grouped_fs.ReadFile(name)) << name;
    }
  }
}

TEST(GeneratedPacketTest, BadOptionsWriteNothing) {
  struct Case {
    const char* what;
    // Each case spoils one option of a set that is otherwise valid, so a refusal can only come
    // from that option.
    void (*change)(GenOptions&);
  };
  const Case cases[] = {
      {"date", [](GenOptions& o) { o.date = "1994-03-05"; }},
      {"month", [](GenOptions& o) { o.date = "13-05-1994"; }},
      {"time", [](GenOptions& o) { o.time = "21:30"; }},
      {"conferences", [](GenOptions& o) { o.conferences = 0; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryFileSystem fs;
    GenOptions o = PacketOptions();
    c.change(o);
    EXPECT_EQ(WritePacket(fs, "", o, nullptr), kInvalidData);
    // Not even an empty file may be left, so the options have to be checked before any file is
    // opened.
    EXPECT_TRUE(fs.List("").empty());
  }
}

TEST(GeneratedPacketTest, FullDiskIsReported) {
  MemoryFileSystem fs;
  // Far too little for the packet: 600 messages of at least two blocks each need more than 150,000
  // bytes.
  fs.SetCapacity(20000);
  EXPECT_EQ(WritePacket(fs, "", PacketOptions(), nullptr), kDiskWriteError);
}

GenOptions BaseOptions() {
  GenOptions o;
  o.messages = 700;
  o.conferences = 3;
  // 700 messages over 5 days make 140 a day, enough for the newest day to appear in every index
  // checked below.
  o.days = 5;
  o.date = "03-10-1994";
  o.seed = 3;
  return o;
}

// Day numbers of the messages an index lists, in index order.
std::vector<std::int32_t> DaysOf(const std::string& dat, const std::string& ndx) {
  std::vector<std::int32_t> days;
  for (std::int32_t b : Records(ndx)) {
    const MsgHeader h = HeaderAt(dat, b);
    EXPECT_TRUE(HeaderIsValid(h)) << b;
    days.push_back(HeaderDay(h));
  }
  return days;
}

TEST(GeneratedBaseTest, IndexesListTheNewestImportFirst) {
  MemoryFileSystem fs;
  GenSummary summary;
  ASSERT_EQ(WriteBase(fs, "", BaseOptions(), &summary), kOk);
  EXPECT_EQ(summary.messages, 700);
  const std::string dat = fs.ReadFile("MESSAGES.DAT");
  EXPECT_EQ(static_cast<std::int64_t>(dat.size() / kBlockSize), summary.blocks);
  // Without a notice the first message starts at block 1, where a packet would have its producer
  // block.
  EXPECT_TRUE(HeaderIsValid(HeaderAt(dat, 1))) << "no leading block unless asked";

  const std::int32_t newest = DayNumber("03-10-1994");
  std::size_t listed = 0;
  for (const std::string name : {"001.NDX", "002.NDX", "003.NDX", "PERSONAL.NDX", "5000.NDX"}) {
    SCOPED_TRACE(name);
    const std::string ndx = fs.ReadFile(name);
    // A base's records are written without a conference number, so this byte is 0 in every index,
    // unlike a packet's.
    for (std::uint8_t byte : ConfBytes(ndx)) EXPECT_EQ(byte, 0);
    const std::vector<std::int32_t> days = DaysOf(dat, ndx);
    ASSERT_FALSE(days.empty());
    // Days sorted when read backwards never rise from one record to the next; equal neighbours are
    // allowed.
    EXPECT_TRUE(std::is_sorted(days.rbegin(), days.rend())) << "newest day first";
    EXPECT_EQ(days.front(), newest);
    // Within one day's import the records keep the file's order.
    const std::vector<std::int32_t> blocks = Records(ndx);
    for (std::size_t i = 1; i < blocks.size(); ++i) {
      if (days[i] == days[i - 1]) {
        EXPECT_GT(blocks[i], blocks[i - 1]);
      }
    }
    // Only the numbered conference indexes start with '0'. PERSONAL.NDX and 5000.NDX list some of
    // the same messages again and would spoil the total.
    if (name[0] == '0') listed += blocks.size();
  }
  EXPECT_EQ(listed, 700u);
  // Five daily imports reach back four days, so the last record listed is from the oldest.
  EXPECT_EQ(DaysOf(dat, fs.ReadFile("001.NDX")).back(), newest - 4);

  const std::vector<std::string> control = Lines(fs.ReadFile("CONTROL.DAT"));
  ASSERT_GE(control.size(), 13u);
  // O_REPLIES counts as a conference beside the three numbered ones, and the line holds the count
  // less one.
  EXPECT_EQ(control[10], "3");
  EXPECT_EQ(control[11], "5000");
  EXPECT_EQ(control[12], "O_REPLIES");
}

TEST(GeneratedBaseTest, SizedByMegabytesWithANoticeBlock) {
  MemoryFileSystem fs;
  GenOptions o = BaseOptions();
  o.messages = 0;
  o.megabytes = 2;
  o.notice = "Created By Tarnway.";
  o.old_replies = "777";
  GenSummary summary;
  ASSERT_EQ(WriteBase(fs, "", o, &summary), kOk);
  const std::string dat = fs.ReadFile("MESSAGES.DAT");
  EXPECT_GE(dat.size(), 2u << 20);
  // The last message starts below the target and takes at most 41 blocks, its header included, so
  // the excess stays under that.
  EXPECT_LT(dat.size(), (2u << 20) + 41 * kBlockSize);
  EXPECT_EQ(dat.substr(0, kBlockSize), RepackNoticeBlock("Created By Tarnway."));
  EXPECT_TRUE(fs.Exists("777.NDX"));
  // The index takes its name from the option, so the default key must leave no file behind.
  EXPECT_FALSE(fs.Exists("5000.NDX"));
  // Starts at the highest block there is, so any record listed can only lower it.
  std::int32_t lowest = static_cast<std::int32_t>(summary.blocks);
  for (const std::string name : {"001.NDX", "002.NDX", "003.NDX"}) {
    for (std::int32_t b : Records(fs.ReadFile(name))) lowest = std::min(lowest, b);
  }
  // The notice fills block 1, so the first message, and with it the lowest record, is at block 2.
  EXPECT_EQ(lowest, 2);
}

}  // namespace
}  // namespace tarnway
