#include "msgbase/message_import.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "common/testing/progress_text.h"
#include "msgbase/extended_headers.h"
#include "msgbase/msg_reader.h"
#include "msgbase/packet_staging.h"
#include "msgbase/records.h"
#include "msgbase/testing/packet_builder.h"
#include "msgbase/testing/qwk_generator.h"
#include "platform/testing/fault_sweep.h"
#include "platform/testing/test_env.h"

namespace tarnway {
namespace {

const std::string kWork = "work/";
const std::string kUser = "JOHN SMITH";

// The message as the import stores it: its header stamped with the date and
// time given (by default the packet's), everything else byte for byte.
std::string Stored(const MessageSpec& m, std::string_view date = "05-17-94",
                   std::string_view time = "21:30") {
  return StampedMessageBytes(m, date, time);
}

std::int32_t Blocks(const MessageSpec& m) { return TextBlockCount(m) + 1; }

// Block 1 of a MESSAGES.DAT the import starts, the same the repack writes.
std::string Notice() {
  const Block block = ProducerNoticeBlock();
  return std::string(reinterpret_cast<const char*>(block.data()), block.size());
}

// "Updating Message Base", then the progress line with these items.
std::string Progress(const std::vector<std::string>& items) {
  return "Updating Message Base\n" + ProgressText(items);
}

MessageSpec Msg(std::uint16_t conference, std::string to, std::string from, int text_blocks = 1,
                std::string body = "") {
  MessageSpec m;
  m.conference = conference;
  m.to = std::move(to);
  m.from = std::move(from);
  m.text_blocks = text_blocks;
  m.body = body.empty() ? "Text of a message to " + m.to : std::move(body);
  return m;
}

// The indexes the import adds to in front of their stored records.
const char* const kDatabaseFiles[] = {"001.NDX", "002.NDX", "PERSONAL.NDX", "5000.NDX"};

class MessageImportTest : public ::testing::Test {
 protected:
  MessageImportTest() {
    t_.fs.AddDirectory(kWork);
    t_.clock.Set({1994, 6, 2, 8, 5, 0});
    settings_ = DefaultBbsSettings(t_.clock);
    packet_.BbsId = "TESTBBS";
    packet_.UserName = kUser;
    packet_.PacketDate = "05-17-1994";
    packet_.PacketTime = "21:30:45";
  }

  // The packet as staging leaves it (MESSAGES.TMP, <conference>.IDX), with
  // the stored database unpacked beside it.
  void Prepare(const PacketBuilder& p, const BaseBuilder* base = nullptr) {
    ASSERT_EQ(p.WriteTo(t_.fs, kWork), kOk);
    ASSERT_EQ(StagePacketFiles(t_.env, kWork, packet_, settings_.OldRepliesConf), kOk);
    if (base != nullptr) {
      ASSERT_EQ(base->WriteTo(t_.fs, kWork), kOk);
    }
  }
  Status Import() { return ImportMessages(t_.env, kWork, settings_, packet_); }
  std::string File(const std::string& name) const { return t_.fs.ReadFile(kWork + name); }
  bool Has(const std::string& name) const { return t_.fs.Exists(kWork + name); }
  std::map<std::string, std::string> Dir() const {
    std::map<std::string, std::string> files;
    for (const std::string& name : t_.fs.List(kWork)) files[name] = File(name);
    return files;
  }

  // Imports the files `before` into a fresh work directory with every write
  // after the first n failing, for each n until the import runs clean, when it
  // must leave `clean`. Each failed run must fail with 101 and leave every
  // database index with its stored records behind a front part of the new
  // ones; `check_messages` judges its MESSAGES.DAT. Returns the number of
  // failed runs; at most `most_runs` runs are made.
  int SweepWriteFaults(const std::map<std::string, std::string>& before,
                       const std::map<std::string, std::string>& clean, int most_runs,
                       const std::function<void(const std::string& messages)>& check_messages) {
    int failures = 0;
    for (int n = 0;; ++n) {
      SCOPED_TRACE("writes before the fault: " + std::to_string(n));
      t_.fs = MemoryFileSystem();
      t_.fs.AddDirectory(kWork);
      for (const auto& [name, content] : before) t_.fs.WriteFile(kWork + name, content);
      t_.fs.FailWritesAfter(n);

      const Status status = Import();
      t_.fs.FailWritesAfter(-1);
      if (status == kOk) {
        EXPECT_EQ(Dir(), clean);
        break;
      }
      EXPECT_EQ(status, kDiskWriteError);
      if (status != kDiskWriteError) return failures;
      ++failures;

      check_messages(File("MESSAGES.DAT"));
      if (HasFatalFailure()) return failures;
      for (const char* name : kDatabaseFiles) {
        SCOPED_TRACE(name);
        const std::string old = before.count(name) ? before.at(name) : "";
        const std::string now = File(name);
        const std::string& full = clean.at(name);
        EXPECT_GE(now.size(), old.size());
        if (now.size() < old.size()) return failures;
        EXPECT_EQ(now.substr(now.size() - old.size()), old);
        const std::string added = now.substr(0, now.size() - old.size());
        EXPECT_EQ(full.substr(0, added.size()), added);
      }
      EXPECT_LT(n, most_runs);
      if (n >= most_runs) return failures;
    }
    return failures;
  }

  TestEnv t_;
  BbsSettings settings_;
  PacketInfo packet_;
};

TEST_F(MessageImportTest, FirstImportCreatesTheDatabase) {
  PacketBuilder p;
  p.Message(Msg(1, "ALL", "MARY"))                   // 0
      .Message(Msg(2, "BOB", kUser))                  // 1: from the user
      .Message(Msg(1, kUser, "BOB", 2))               // 2: to the user, three blocks
      .Message(Msg(1, "john smith", " John Smith "));  // 3: a note to oneself
  Prepare(p);
  const auto& m = p.messages();

  ASSERT_EQ(Import(), kOk);

  // Block 1 is the producer notice, which readers skip: 82 characters
  // beginning "Created By Tarnway.", then 46 zero bytes.
  const std::string messages = File("MESSAGES.DAT");
  ASSERT_GE(messages.size(), kBlockSize);
  const std::string notice = messages.substr(0, kBlockSize);
  EXPECT_EQ(notice.substr(0, 19), "Created By Tarnway.");
  for (std::size_t i = 19; i < 82; ++i) EXPECT_GE(notice[i], ' ') << i;
  EXPECT_EQ(notice.substr(82), std::string(46, '\0'));
  // Then conference by conference, each in its index's order; the first
  // message stands at block 2.
  EXPECT_EQ(messages, Notice() + Stored(m[0]) + Stored(m[2]) + Stored(m[3]) + Stored(m[1]));
  // Every index lists them newest first: the later in the packet, the
  // earlier in the index.
  const std::string first_record("\x00\x00\x00\x82\x00", 5);
  EXPECT_EQ(File("001.NDX"), NdxBytes({7, 4}) + first_record);
  EXPECT_EQ(File("002.NDX"), NdxBytes({9}));
  EXPECT_EQ(File("PERSONAL.NDX"), NdxBytes({7, 4}));
  EXPECT_EQ(File("5000.NDX"), NdxBytes({7, 9}));

  for (const char* gone : {"PERSONAL.IDX", "TEMP.NDX", "PERSONAL.TMP", "5000.TMP"}) {
    EXPECT_FALSE(Has(gone)) << gone;
  }
  for (const char* kept : {"MESSAGES.TMP", "001.IDX", "002.IDX"}) EXPECT_TRUE(Has(kept)) << kept;
  EXPECT_EQ(t_.console.output(), Progress({"001.NDX", "002.NDX"}));
}

TEST_F(MessageImportTest, AMessageFileWithoutAWholeBlockGetsTheNoticeFirst) {
  // An empty MESSAGES.DAT, or one cut inside its first block, holds no
  // message: the import starts it anew with the notice. One with a whole
  // block keeps it, whatever it holds, and appends behind it.
  const struct {
    const char* what;
    std::string existing;
    bool notice;
  } cases[] = {
      {"zero bytes", "", true},
      {"a partial block", std::string(50, 'p'), true},
      {"one block less a byte", std::string(kBlockSize - 1, 'p'), true},
      {"one whole block", std::string(kBlockSize, 's'), false},
      {"one block and a partial one", std::string(kBlockSize + 50, 's'), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    t_.fs = MemoryFileSystem();
    t_.fs.AddDirectory(kWork);
    PacketBuilder p;
    p.Message(Msg(1, "ALL", "MARY", 2)).Message(Msg(1, kUser, "BOB"));
    Prepare(p);
    t_.fs.WriteFile(kWork + "MESSAGES.DAT", c.existing);

    ASSERT_EQ(Import(), kOk);

    const std::string first = c.notice ? Notice() : std::string(kBlockSize, 's');
    EXPECT_TRUE(File("MESSAGES.DAT") == first + Stored(p.messages()[0]) + Stored(p.messages()[1]));
    EXPECT_EQ(File("001.NDX"), NdxBytes({5, 2}));
    EXPECT_EQ(File("PERSONAL.NDX"), NdxBytes({5}));
  }
}

TEST_F(MessageImportTest, AppendsBehindTheStoredMessagesAndPutsNewRecordsFirst) {
  // A partial block at the end of MESSAGES.DAT is overwritten by the first
  // new block.
  for (const std::string tail : {"", "partial block"}) {
    SCOPED_TRACE("tail \"" + tail + "\"");
    t_.fs = MemoryFileSystem();
    t_.fs.AddDirectory(kWork);
    PacketBuilder p;
    p.Message(Msg(1, "ALL", "MARY", 2)).Message(Msg(1, "ALL", "BOB"));
    Prepare(p);
    const std::string stored(1000 * kBlockSize, 's');
    t_.fs.WriteFile(kWork + "MESSAGES.DAT", stored + tail);
    const std::string old_index = NdxBytes({998, 12, 1});
    t_.fs.WriteFile(kWork + "001.NDX", old_index);

    ASSERT_EQ(Import(), kOk);

    EXPECT_EQ(File("001.NDX"), NdxBytes({1004, 1001}) + old_index);
    EXPECT_TRUE(File("MESSAGES.DAT") ==
                stored + Stored(p.messages()[0]) + Stored(p.messages()[1]));
  }
}

TEST_F(MessageImportTest, ExtendedHeadersFollowEachImportedMessageToItsNewOffset) {
  PacketBuilder p;
  p.Message(Msg(1, "ALL", "MARY"))   // block 2, offset 80
      .Message(Msg(1, "ALL", "BOB"))  // block 4, offset 180: listed by no index
      .Message(Msg(2, "ALL", "SUE"));  // block 6, offset 280
  // The second conference lists the first message as well.
  p.File("001.NDX", NdxBytes({2}))
      .File("002.NDX", NdxBytes({6, 2}))
      .File("HEADERS.DAT",
            "[80]\r\nSubject: Mary's long subject\r\n"
            "[180]\r\nSubject: never imported\r\n"
            "[280]\r\nSubject: Sue's long subject\r\n"
            "[500]\r\nSubject: no message here\r\n");
  Prepare(p);
  const std::string stored_headers = "[80]\r\nSubject: stored\r\n";
  t_.fs.WriteFile(kWork + "MESSAGES.DAT", std::string(10 * kBlockSize, 's'));
  t_.fs.WriteFile(kWork + "HEADERS.DAT", stored_headers);

  ASSERT_EQ(Import(), kOk);

  // 001.NDX: Mary at block 11; 002.NDX: Sue at 13, Mary again at 15.
  EXPECT_EQ(File("001.NDX"), NdxBytes({11}));
  EXPECT_EQ(File("002.NDX"), NdxBytes({13, 15}));
  // In the order of the packet's file, Mary's section at both her places.
  EXPECT_EQ(File("HEADERS.DAT"), stored_headers +
                                     "[500]\r\nSubject: Mary's long subject\r\n"
                                     "[700]\r\nSubject: Mary's long subject\r\n"
                                     "[600]\r\nSubject: Sue's long subject\r\n");
  EXPECT_FALSE(Has("HEADERS.TM2"));
  // The packet's own file is left for the restore to erase.
  EXPECT_TRUE(Has("HEADERS.TMP"));
}

TEST_F(MessageImportTest, TheConferenceMsgTypeChoosesTheMessages) {
  // Conference 1 holds, in order: a message to the user, one to and from no
  // one, one from the user, a note to oneself, and two more for others.
  const std::vector<MessageSpec> shapes = {Msg(1, kUser, "MARY"), Msg(1, "ALL", "MARY"),
                                           Msg(1, "MARY", kUser), Msg(1, kUser, kUser),
                                           Msg(1, "BOB", "ALL"),  Msg(1, "ALL", "BOB", 3)};
  const struct {
    int msg_type;
    std::vector<std::size_t> imported;
  } cases[] = {
      {1, {0, 1, 2, 3, 4, 5}}, {2, {2, 3}}, {3, {0, 3}}, {4, {0, 2, 3}}, {7, {0, 1, 2, 3, 4, 5}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("MsgType " + std::to_string(c.msg_type));
    t_.fs = MemoryFileSystem();
    t_.fs.AddDirectory(kWork);
    t_.console.Clear();
    settings_.ExtraConfRules = "[001:*:*:" + std::to_string(c.msg_type) + "]";
    PacketBuilder p;
    for (const MessageSpec& s : shapes) p.Message(s);
    BaseBuilder base;
    base.Message(Msg(1, kUser, "OLD")).Message(Msg(1, "OLD", kUser));
    Prepare(p, &base);

    ASSERT_EQ(Import(), kOk);

    std::string messages = base.MessagesDat();
    std::vector<std::int32_t> conference, personal, old_replies;
    std::int32_t next = base.BlockCount() + 1;
    for (std::size_t i : c.imported) {
      const MessageSpec& m = p.messages()[i];
      messages += Stored(m);
      conference.push_back(next);
      if (m.to == kUser) personal.push_back(next);
      if (m.from == kUser) old_replies.push_back(next);
      next += Blocks(m);
    }
    EXPECT_TRUE(File("MESSAGES.DAT") == messages);
    // The new records stand in front, newest first.
    for (auto* records : {&conference, &personal, &old_replies}) {
      std::reverse(records->begin(), records->end());
    }
    EXPECT_EQ(File("001.NDX"), NdxBytes(conference) + base.Ndx(1));
    EXPECT_EQ(File("PERSONAL.NDX"), NdxBytes(personal) + base.PersonalNdx());
    EXPECT_EQ(File("5000.NDX"), NdxBytes(old_replies) + base.OldRepliesNdx());
    EXPECT_EQ(t_.console.output(), Progress({"001.NDX"}));
  }
}

TEST_F(MessageImportTest, MsgTypeZeroErasesThePacketIndexAndLeavesTheConference) {
  settings_.ExtraConfRules = "[002:*:*:0]";
  PacketBuilder p;
  p.Message(Msg(2, kUser, kUser)).Message(Msg(3, "ALL", "MARY"));
  BaseBuilder base;
  base.Message(Msg(2, "ALL", "OLD"));
  Prepare(p, &base);

  ASSERT_EQ(Import(), kOk);

  EXPECT_FALSE(Has("002.IDX"));
  EXPECT_EQ(File("002.NDX"), base.Ndx(2));
  EXPECT_FALSE(Has("PERSONAL.NDX"));
  EXPECT_FALSE(Has("5000.NDX"));
  EXPECT_TRUE(File("MESSAGES.DAT") == base.MessagesDat() + Stored(p.messages()[1]));
  EXPECT_EQ(File("003.NDX"), NdxBytes({base.BlockCount() + 1}));
  EXPECT_EQ(t_.console.output(), Progress({"003.NDX"}));
}

TEST_F(MessageImportTest, ThePacketsOwnOldRepliesIndexIsSkippedAndKept) {
  PacketBuilder p;
  p.Message(Msg(5000, "MARY", kUser)).Message(Msg(1, "MARY", kUser));
  Prepare(p);
  const std::string packet_index = File("5000.IDX");
  ASSERT_FALSE(packet_index.empty());

  ASSERT_EQ(Import(), kOk);

  EXPECT_EQ(File("5000.IDX"), packet_index);
  EXPECT_EQ(File("MESSAGES.DAT"), Notice() + Stored(p.messages()[1]));
  EXPECT_EQ(File("5000.NDX"), NdxBytes({2}));
  EXPECT_EQ(t_.console.output(), Progress({"001.NDX"}));
}

TEST_F(MessageImportTest, APacketWithNothingForTheUserKeepsThePersonalIndexAsItWas) {
  PacketBuilder p;
  p.Message(Msg(1, "ALL", "MARY")).Message(Msg(1, "BOB", "MARY"));
  BaseBuilder base;
  base.Message(Msg(1, kUser, "MARY")).Message(Msg(1, kUser, "BOB"));
  Prepare(p, &base);
  const std::string personal = File("PERSONAL.NDX");
  ASSERT_EQ(personal, NdxBytes({3, 1}));

  ASSERT_EQ(Import(), kOk);

  EXPECT_EQ(File("PERSONAL.NDX"), personal);
  EXPECT_FALSE(Has("5000.NDX"));
  EXPECT_FALSE(Has("PERSONAL.TMP"));
}

TEST_F(MessageImportTest, DamagedRecordsAndHeadersAreSkipped) {
  MessageSpec bad_date = Msg(1, "ALL", "MARY");
  bad_date.date = "05/17/94";
  MessageSpec overlong = Msg(1, "ALL", "MARY");
  overlong.block_count = "9";  // runs past the end of the message file
  MessageSpec no_count = Msg(1, "ALL", "MARY");
  no_count.block_count = "x";
  PacketBuilder p;
  p.Message(Msg(1, "ALL", "A"))   // block 2
      .Message(bad_date)          // block 4
      .Message(no_count)          // block 6
      .Message(overlong)          // block 8
      .Message(Msg(1, "ALL", "B"));  // block 10, the last: blocks 10 and 11
  Prepare(p);
  ASSERT_EQ(File("MESSAGES.TMP").size(), 11 * kBlockSize);
  // Records below block 1, past the end, at the producer block, at a text
  // block, and one too large for any block number.
  const std::string huge("\x00\x00\x00\xFF\x00", 5);
  t_.fs.WriteFile(kWork + "001.IDX", NdxBytes({0, 2, -3, 12, 1, 4, 3, 6, 8, 10, 2000000}) + huge);

  ASSERT_EQ(Import(), kOk);

  const MessageSpec& a = p.messages()[0];
  const MessageSpec& b = p.messages()[4];
  EXPECT_EQ(File("MESSAGES.DAT"), Notice() + Stored(a) + Stored(b));
  EXPECT_EQ(File("001.NDX"), NdxBytes({4, 2}));
}

TEST_F(MessageImportTest, AnEmptyPacketIndexRewritesTheConferenceWithItsOldRecords) {
  PacketBuilder p;
  p.Message(Msg(1, "ALL", "MARY")).File("002.NDX", "").File("003.NDX", "");
  BaseBuilder base;
  base.Message(Msg(2, "ALL", "OLD")).Message(Msg(2, "ALL", "OLDER"));
  Prepare(p, &base);

  ASSERT_EQ(Import(), kOk);

  EXPECT_EQ(File("002.NDX"), base.Ndx(2));
  EXPECT_TRUE(Has("003.NDX"));
  EXPECT_EQ(File("003.NDX"), "");
  EXPECT_EQ(t_.console.output(), Progress({"001.NDX", "002.NDX", "003.NDX"}));
}

TEST_F(MessageImportTest, WithoutMessagesTmpNothingIsTouched) {
  PacketBuilder p;
  p.Message(Msg(1, kUser, "MARY")).WithoutMessages().File("001.NDX", NdxBytes({2}));
  p.File("PERSONAL.NDX", NdxBytes({2}));
  BaseBuilder base;
  base.Message(Msg(1, kUser, "OLD"));
  Prepare(p, &base);
  ASSERT_FALSE(Has("MESSAGES.TMP"));
  const auto before = Dir();

  EXPECT_EQ(Import(), kOk);

  EXPECT_EQ(Dir(), before);
  EXPECT_EQ(t_.console.output(), Progress({}));
}

TEST_F(MessageImportTest, StampsNewMessagesAsTheSettingsSay) {
  const struct {
    char stamp;
    const char* date;
    const char* time;
  } cases[] = {
      {'P', "05-17-94", "21:30"},
      {'C', "06-02-94", "08:05"},
      {'N', "03-05-94", "12:00"},  // the message's own
      {'c', "03-05-94", "12:00"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(1, c.stamp));
    t_.fs = MemoryFileSystem();
    t_.fs.AddDirectory(kWork);
    settings_.StampNewMsgs = c.stamp;
    PacketBuilder p;
    p.Message(Msg(1, "ALL", "MARY", 2));
    Prepare(p);
    ASSERT_EQ(Import(), kOk);
    EXPECT_EQ(File("MESSAGES.DAT"), Notice() + Stored(p.messages()[0], c.date, c.time));
  }
}

TEST_F(MessageImportTest, WritesAndReadsInBatchesOf400) {
  // 500 messages of two blocks: 1,000 blocks to append.
  PacketBuilder p;
  for (int i = 0; i < 500; ++i) p.Message(Msg(1, "ALL", "MARY"));
  Prepare(p);
  t_.recorded.ClearCalls();

  ASSERT_EQ(Import(), kOk);

  // The notice block and the 1,000 message blocks.
  EXPECT_EQ(t_.recorded.calls(kWork + "MESSAGES.DAT").writes,
            (std::vector<std::size_t>{51200, 51200, 25728}));
  EXPECT_EQ(t_.recorded.calls(kWork + "TEMP.NDX").writes, (std::vector<std::size_t>{2000, 500}));
  // MESSAGES.TMP: 1,001 blocks with the producer block, three chunks, read
  // once to see that the index points at headers and once to import.
  EXPECT_EQ(t_.recorded.calls(kWork + "MESSAGES.TMP").reads.size(), 6u);
  std::vector<std::int32_t> blocks;
  for (int i = 499; i >= 0; --i) blocks.push_back(2 + 2 * i);
  EXPECT_EQ(File("001.NDX"), NdxBytes(blocks));
  EXPECT_EQ(File("MESSAGES.DAT").size(), 1001 * kBlockSize);
}

TEST_F(MessageImportTest, LeftoversOfAnInterruptedRunAreNotImported) {
  // A stale message file and a stale packet index under their staged names.
  PacketBuilder stale;
  stale.Message(Msg(7, kUser, "STALE")).Message(Msg(1, kUser, "STALE"));
  t_.fs.WriteFile(kWork + "MESSAGES.TMP", stale.MessagesDat());
  t_.fs.WriteFile(kWork + "007.IDX", stale.Ndx(7));
  t_.fs.WriteFile(kWork + "PERSONAL.TMP", NdxBytes({2, 2, 2}));
  t_.fs.WriteFile(kWork + "TEMP.NDX", NdxBytes({2}));
  PacketBuilder p;
  p.Message(Msg(1, "ALL", "FRESH")).Message(Msg(1, kUser, "FRESH"));

  Prepare(p);
  ASSERT_EQ(Import(), kOk);

  EXPECT_EQ(File("MESSAGES.DAT"), Notice() + Stored(p.messages()[0]) + Stored(p.messages()[1]));
  EXPECT_EQ(File("001.NDX"), NdxBytes({4, 2}));
  EXPECT_EQ(File("PERSONAL.NDX"), NdxBytes({4}));
  EXPECT_FALSE(Has("007.NDX"));
  EXPECT_EQ(t_.console.output(), Progress({"001.NDX"}));
}

TEST_F(MessageImportTest, APacketIndexNamedLikeTheScratchIndexIsNotImported) {
  // Importing TEMP.IDX would append the scratch index to itself without end.
  PacketBuilder p;
  p.Message(Msg(1, "ALL", "MARY"));
  Prepare(p);
  t_.fs.WriteFile(kWork + "TEMP.IDX", NdxBytes({2}));

  ASSERT_EQ(Import(), kOk);

  EXPECT_EQ(File("MESSAGES.DAT"), Notice() + Stored(p.messages()[0]));
  EXPECT_FALSE(Has("TEMP.NDX"));
  EXPECT_EQ(t_.console.output(), Progress({"001.NDX"}));
}

// A scratch file of the import that cannot be created fails the import with
// the creation's status, the personal and old-replies lists as the
// conference's (the run then stores nothing, and the stored base stays).
TEST_F(MessageImportTest, AScratchFileThatCannotBeCreatedFailsTheImport) {
  for (const char* scratch : {"PERSONAL.TMP", "5000.TMP", "TEMP.NDX"}) {
    SCOPED_TRACE(scratch);
    t_.fs = MemoryFileSystem();
    t_.fs.AddDirectory(kWork);
    PacketBuilder p;
    p.Message(Msg(1, kUser, "MARY"));
    BaseBuilder base;
    base.Message(Msg(1, kUser, "OLD"));
    Prepare(p, &base);
    t_.fs.AddSpecialEntry(kWork + scratch);  // say, a directory of that name

    EXPECT_EQ(Import(), kAccessDenied);
    EXPECT_EQ(t_.console.diagnostics(), "");
  }
}

TEST_F(MessageImportTest, AMessageFileThatCannotBeWrittenIsNeverCreatedAnew) {
  PacketBuilder p;
  p.Message(Msg(1, "ALL", "MARY"));
  BaseBuilder base;
  base.Message(Msg(1, "ALL", "OLD"));
  Prepare(p, &base);
  t_.fs.SetReadOnly(kWork + "MESSAGES.DAT");

  EXPECT_EQ(Import(), kAccessDenied) << "the open's own status";

  EXPECT_EQ(File("MESSAGES.DAT"), base.MessagesDat());
  EXPECT_NE(t_.console.output().find("Error in CloseBuf\n"), std::string::npos);
}

TEST_F(MessageImportTest, APacketFileThatCannotBeOpenedMakesTheImportFail) {
  // unzip restores a packet member without write permission as such; the
  // import opens its sources for reading and writing. Its messages must not
  // count as imported, or the run would store the database and dispose of
  // the packet without them.
  const struct {
    const char* read_only;
    std::string report;
    std::vector<std::size_t> imported;  // of the packet's messages
  } cases[] = {
      {"MESSAGES.TMP", "OPEN RESOURCE ERROR 5\n", {}},
      // Found before any message is taken, as the indexes are checked.
      {"001.IDX", "", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.read_only);
    t_.fs = MemoryFileSystem();
    t_.fs.AddDirectory(kWork);
    t_.console.Clear();
    PacketBuilder p;
    p.Message(Msg(1, kUser, "MARY")).Message(Msg(2, "ALL", "MARY"));
    BaseBuilder base;
    base.Message(Msg(1, kUser, "OLD"));
    Prepare(p, &base);
    t_.fs.SetReadOnly(kWork + c.read_only);

    EXPECT_EQ(Import(), kAccessDenied);

    std::string messages = base.MessagesDat();
    for (std::size_t i : c.imported) messages += Stored(p.messages()[i]);
    EXPECT_TRUE(File("MESSAGES.DAT") == messages);
    EXPECT_EQ(File("001.NDX"), base.Ndx(1));
    EXPECT_EQ(File("PERSONAL.NDX"), base.PersonalNdx());
    if (!c.report.empty()) {
      EXPECT_NE(t_.console.output().find(c.report), std::string::npos) << t_.console.output();
    }
  }
}

// The database before and after a clean import of the same packet, for the
// fault tests.
struct FaultFixture {
  PacketBuilder packet;
  BaseBuilder base;
  FaultFixture() {
    // 450 messages in conference 1 (more than one batch), a few in 2, some
    // to and from the user.
    for (int i = 0; i < 450; ++i) {
      packet.Message(Msg(1, i % 50 == 0 ? kUser : "ALL", i % 70 == 0 ? kUser : "MARY"));
    }
    for (int i = 0; i < 5; ++i) packet.Message(Msg(2, "ALL", "BOB", 2));
    base.Message(Msg(1, kUser, "OLD")).Message(Msg(2, "OLD", kUser)).Message(Msg(1, "ALL", "OLD"));
  }
};

TEST_F(MessageImportTest, AFailedWriteIsReportedAndNoStoredRecordIsLost) {
  // Every write after the first n fails, for each n until the import runs
  // clean. An index is then either whole (new records, then the old ones),
  // or holds its old records behind a part of the new ones, or is untouched.
  FaultFixture f;
  Prepare(f.packet, &f.base);
  const auto before = Dir();
  ASSERT_EQ(Import(), kOk);
  const auto clean = Dir();

  const std::string& whole = clean.at("MESSAGES.DAT");
  const int failures = SweepWriteFaults(before, clean, 100, [&](const std::string& messages) {
    EXPECT_TRUE(whole.compare(0, messages.size(), messages) == 0 &&
                messages.size() >= before.at("MESSAGES.DAT").size());
  });
  EXPECT_GT(failures, 5);
}

TEST_F(MessageImportTest, AFullDiskMakesTheImportFail) {
  FaultFixture f;
  Prepare(f.packet, &f.base);
  const auto before = Dir();
  std::int64_t used = 0;
  for (const auto& [name, content] : before) used += static_cast<std::int64_t>(content.size());
  // Room for part of the new messages only.
  t_.fs.SetCapacity(used + 30000);

  EXPECT_EQ(Import(), kDiskWriteError);

  const std::string& output = t_.console.output();
  EXPECT_NE(output.find("Error in BufWrite\n"), std::string::npos) << output;
  EXPECT_EQ(output.rfind("\n"), output.size() - 1);
  // The stored indexes keep their records.
  for (const char* name : kDatabaseFiles) {
    if (before.count(name) == 0) continue;
    const std::string& old = before.at(name);
    const std::string now = File(name);
    ASSERT_GE(now.size(), old.size()) << name;
    EXPECT_EQ(now.substr(now.size() - old.size()), old) << name;
  }
  EXPECT_EQ(File("MESSAGES.DAT").substr(0, before.at("MESSAGES.DAT").size()),
            before.at("MESSAGES.DAT"));
}


// Every call of the import failing in turn: a failure the import passes over
// leaves the base an undisturbed import leaves; any other is its result, and
// the stored message file and every stored index are still there (the run
// then stops before the base is stored).
TEST_F(MessageImportTest, EveryFailedCallIsTheResultOrChangesNothing) {
  BaseBuilder base;
  base.UserName(kUser)
      .Message(Msg(1, "ALL", "OLD"))
      .Message(Msg(2, kUser, "OLD"))
      .Message(Msg(1, "OLD", kUser));
  PacketBuilder p;
  p.Message(Msg(1, "ALL", "MARY")).Message(Msg(2, kUser, "BOB", 2)).Message(Msg(1, "BOB", kUser));
  const auto reset = [&] {
    t_.fs = MemoryFileSystem();
    t_.fs.AddDirectory(kWork);
    Prepare(p, &base);
  };
  reset();
  for (const char* stored : {"MESSAGES.DAT", "001.NDX", "002.NDX", "PERSONAL.NDX", "5000.NDX"}) {
    ASSERT_TRUE(Has(stored)) << stored;
  }
  ASSERT_EQ(Import(), kOk);
  const std::map<std::string, std::string> after = Dir();

  int failed = 0;
  const int runs = SweepEveryCall(
      t_.fs, reset,
      [&](FileSystem& fs) {
        Env env{fs, t_.clock, t_.console, t_.runner, t_.environment};
        return ImportMessages(env, kWork, settings_, packet_);
      },
      [&](FaultyFileSystem& faulty, Status status) {
        SCOPED_TRACE(faulty.struck_at() + " -> " + std::to_string(status.code()));
        if (status == kOk) {
          EXPECT_EQ(Dir(), after);
          return;
        }
        ++failed;
        for (const char* stored :
             {"MESSAGES.DAT", "001.NDX", "002.NDX", "PERSONAL.NDX", "5000.NDX"}) {
          EXPECT_TRUE(Has(stored)) << stored;
        }
      });
  std::printf("import fault sweep: %d runs, %d failed\n", runs, failed);
  EXPECT_GT(failed, 0);
}

// Index entries of LaidOut that name no message: a record of 0, and a record
// of a block past the end of the message file.
constexpr int kNoBlock = -1;
constexpr int kPastTheEnd = -2;

// A packet whose MESSAGES.DAT holds `messages` in `file_order` (their numbers
// in `messages`), and whose index of each conference lists `lists`. Every
// seventh message has an extended header.
PacketBuilder LaidOut(const std::vector<MessageSpec>& messages, const std::vector<int>& file_order,
                      const std::map<std::uint16_t, std::vector<int>>& lists) {
  PacketBuilder p;
  std::map<int, std::int32_t> block_of;
  std::int32_t next = 2;
  std::string headers;
  for (const int k : file_order) {
    p.Message(messages[static_cast<std::size_t>(k)]);
    block_of[k] = next;
    if (k % 7 == 0) {
      headers += HeadersSectionKey(next) + "\r\nSubject: the long subject of " +
                 std::to_string(k) + "\r\n";
    }
    next += Blocks(messages[static_cast<std::size_t>(k)]);
  }
  p.File("HEADERS.DAT", headers);
  for (const auto& [conference, list] : lists) {
    std::vector<std::int32_t> records;
    for (const int k : list) {
      records.push_back(k == kNoBlock ? 0 : k == kPastTheEnd ? next + 100 : block_of.at(k));
    }
    p.File(ConferenceIndexName(conference), NdxBytes(records, static_cast<std::uint8_t>(conference)));
  }
  return p;
}

// The messages of a packet that lists six conferences in arrival order,
// taking turns, so that each of them spreads over the whole message file
// (about 5,400 blocks: 14 chunks). Conference 1 also lists a message of
// conference 2 and, last, the last message of the file, whose header says
// it runs past the end (a damaged message, not taken); with
// `damaged_record`, a record of 0 as well, for which the indexes give way
// to the headers.
struct ArrivalPacket {
  std::vector<MessageSpec> messages;
  std::vector<int> arrival;  // the file in arrival order
  std::vector<int> grouped;  // the file conference by conference, 1 last
  std::map<std::uint16_t, std::vector<int>> lists;

  explicit ArrivalPacket(bool damaged_record = false) {
    constexpr int kMessages = 1800;
    for (int k = 0; k < kMessages; ++k) {
      const auto conference = static_cast<std::uint16_t>(1 + k % 6);
      MessageSpec m = Msg(conference, k % 40 == 0 ? kUser : "ALL", k % 55 == 0 ? kUser : "MARY",
                          1 + k % 3, "Message " + std::to_string(k));
      m.msg_number = std::to_string(k + 1);
      messages.push_back(m);
      lists[conference].push_back(k);
    }
    MessageSpec overlong = Msg(1, "ALL", "MARY");
    overlong.msg_number = std::to_string(kMessages + 1);
    overlong.block_count = "9";
    messages.push_back(overlong);
    lists[1].insert(lists[1].end(), {1, kMessages});
    if (damaged_record) lists[3].insert(lists[3].begin() + 10, kNoBlock);
    for (int k = 0; k <= kMessages; ++k) arrival.push_back(k);
    for (const int c : {2, 3, 4, 5, 6, 1}) {
      for (int k = 0; k <= kMessages; ++k) {
        if (messages[static_cast<std::size_t>(k)].conference == c) grouped.push_back(k);
      }
    }
  }
};

BaseBuilder SmallBase() {
  BaseBuilder base;
  base.Message(Msg(1, kUser, "OLD"))
      .Message(Msg(2, "OLD", kUser))
      .Message(Msg(3, "ALL", "OLD"))
      .Message(Msg(6, "ALL", "OLD"));
  return base;
}

// The sections of an extended-headers file, each from its key line to the
// next, in the order of their text: the import writes them in the order of
// the packet's file, which differs from one layout to another.
std::string SortedSections(const std::string& headers) {
  std::vector<std::string> sections;
  for (std::size_t at = 0; at < headers.size();) {
    std::size_t next = headers.find("\r\n[", at);
    next = next == std::string::npos ? headers.size() : next + 2;
    sections.push_back(headers.substr(at, next - at));
    at = next;
  }
  std::sort(sections.begin(), sections.end());
  std::string sorted;
  for (const std::string& section : sections) sorted += section;
  return sorted;
}

// The files of the database: all but the packet's staged files, with the
// sections of HEADERS.DAT sorted.
std::map<std::string, std::string> DatabaseFiles(std::map<std::string, std::string> files) {
  std::erase_if(files, [](const auto& file) {
    return file.first.ends_with(".TMP") || file.first.ends_with(".IDX");
  });
  if (files.count("HEADERS.DAT") != 0) files["HEADERS.DAT"] = SortedSections(files["HEADERS.DAT"]);
  return files;
}

// Files by name, each the same in both; a difference names the file and
// the first byte that differs.
void ExpectSameFiles(const std::map<std::string, std::string>& got,
                     const std::map<std::string, std::string>& want) {
  std::vector<std::string> got_names, want_names;
  for (const auto& file : got) got_names.push_back(file.first);
  for (const auto& file : want) want_names.push_back(file.first);
  ASSERT_EQ(got_names, want_names);
  for (const auto& [name, content] : want) {
    const std::string& other = got.at(name);
    const auto differ = std::mismatch(content.begin(), content.end(), other.begin(), other.end());
    EXPECT_TRUE(other == content) << name << ": " << other.size() << " bytes, want "
                                  << content.size() << "; first difference at byte "
                                  << differ.first - content.begin();
  }
}

// The index files `names` with their records sorted: the same records, in
// whatever order. Which of a packet's messages is the newer is its place in
// the packet's message file, so two layouts of one packet list their
// messages in another order where an index gathers several conferences.
std::map<std::string, std::string> WithRecordsSorted(std::map<std::string, std::string> files,
                                                     const std::vector<std::string>& names) {
  for (const std::string& name : names) {
    std::string& ndx = files.at(name);
    std::vector<std::string> records;
    for (std::size_t at = 0; at + kNdxRecordSize <= ndx.size(); at += kNdxRecordSize) {
      records.push_back(ndx.substr(at, kNdxRecordSize));
    }
    std::sort(records.begin(), records.end());
    ndx.clear();
    for (const std::string& record : records) ndx += record;
  }
  return files;
}

// The message numbers of the headers an index lists, in its order, down to
// the first record of the stored base.
std::vector<int> ListedNumbers(const std::map<std::string, std::string>& files,
                               const std::string& index, std::int32_t stored_blocks) {
  const std::string& dat = files.at("MESSAGES.DAT");
  const std::string& ndx = files.at(index);
  std::vector<int> numbers;
  for (std::size_t at = 0; at + kNdxRecordSize <= ndx.size(); at += kNdxRecordSize) {
    const std::int32_t b = MsbinToLong(reinterpret_cast<const std::uint8_t*>(ndx.data() + at));
    if (b <= stored_blocks) break;
    numbers.push_back(std::stoi(dat.substr(static_cast<std::size_t>(b - 1) * kBlockSize +
                                               msg_header::kMsgNumber.offset,
                                           msg_header::kMsgNumber.width)));
  }
  return numbers;
}

std::size_t Chunks(const std::string& messages) {
  return (messages.size() / kBlockSize + kChunkRecords - 1) / kChunkRecords;
}

TEST_F(MessageImportTest, APacketInArrivalOrderIsStoredAsItsIndexesListItAndReadTwice) {
  // Before anything is imported, every record is checked to point at a
  // header: one pass over the file in block order, whose headers serve the
  // import as well. Conference by conference, the walk of the indexes then
  // reads each chunk once more. In arrival order, walking the indexes would
  // read the whole file for each conference; the import copies the messages
  // in file order instead, and stores the same bytes. A record that points
  // at no header makes the indexes give way to the headers, which costs a
  // pass more.
  const struct {
    bool damaged_record;
    std::size_t grouped_reads_per_chunk;
    std::size_t arrival_reads_per_chunk;
  } cases[] = {{false, 2, 2}, {true, 3, 4}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.damaged_record ? "a damaged record" : "every record points at a header");
    const ArrivalPacket a(c.damaged_record);
    const BaseBuilder base = SmallBase();
    settings_.ExtraConfRules = "[003:*:*:3][006:*:*:0]";
    t_.fs = MemoryFileSystem();
    t_.fs.AddDirectory(kWork);
    std::size_t output_from = t_.console.output().size();
    Prepare(LaidOut(a.messages, a.grouped, a.lists), &base);
    t_.recorded.ClearCalls();
    ASSERT_EQ(Import(), kOk);
    const std::size_t chunks = Chunks(File("MESSAGES.TMP"));
    EXPECT_EQ(chunks, 14u);
    EXPECT_LE(t_.recorded.calls(kWork + "MESSAGES.TMP").reads.size(),
              c.grouped_reads_per_chunk * chunks + 1);
    const auto walked = DatabaseFiles(Dir());
    const std::string walked_output = t_.console.output().substr(output_from);
    EXPECT_EQ(walked_output.find("points at no message") != std::string::npos, c.damaged_record);

    t_.fs = MemoryFileSystem();
    t_.fs.AddDirectory(kWork);
    output_from = t_.console.output().size();
    Prepare(LaidOut(a.messages, a.arrival, a.lists), &base);
    t_.recorded.ClearCalls();
    ASSERT_EQ(Import(), kOk);
    ASSERT_EQ(Chunks(File("MESSAGES.TMP")), chunks);
    EXPECT_LE(t_.recorded.calls(kWork + "MESSAGES.TMP").reads.size(),
              c.arrival_reads_per_chunk * chunks + 2);
    // The same base; only the lists that gather several conferences, and
    // conference 1 with its message of conference 2, follow the message
    // file's other order.
    const auto arrived = DatabaseFiles(Dir());
    const std::vector<std::string> gathering = {"001.NDX", "PERSONAL.NDX", "5000.NDX"};
    ExpectSameFiles(WithRecordsSorted(arrived, gathering), WithRecordsSorted(walked, gathering));
    // In arrival order, every index lists the new messages newest first.
    for (const char* index : {"001.NDX", "002.NDX", "PERSONAL.NDX", "5000.NDX"}) {
      SCOPED_TRACE(index);
      const std::vector<int> numbers = ListedNumbers(arrived, index, base.BlockCount());
      ASSERT_FALSE(numbers.empty());
      EXPECT_TRUE(std::is_sorted(numbers.rbegin(), numbers.rend()));
    }
    EXPECT_EQ(t_.console.output().substr(output_from), walked_output);
    // The message that runs past the end is not taken.
    EXPECT_EQ(File("MESSAGES.DAT").find(Stored(a.messages.back())), std::string::npos);
    EXPECT_EQ(File("006.NDX"), base.Ndx(6));
    EXPECT_NE(File("HEADERS.DAT").find("Subject: the long subject of 1792\r\n"),
              std::string::npos);
    EXPECT_FALSE(Has("006.IDX"));
  }
}

TEST_F(MessageImportTest, AFailedWriteInAPacketInArrivalOrderLosesNoStoredRecord) {
  // Messages go to their places in the order they lie in the packet, so a
  // failure can leave a block behind one that was written: every block past
  // the stored ones is then the one a clean import writes, or zeros.
  const ArrivalPacket a;
  const BaseBuilder base = SmallBase();
  Prepare(LaidOut(a.messages, a.arrival, a.lists), &base);
  const auto before = Dir();
  ASSERT_EQ(Import(), kOk);
  const auto clean = Dir();
  const std::string& stored = before.at("MESSAGES.DAT");
  const std::string& whole = clean.at("MESSAGES.DAT");
  const std::string zeros(kBlockSize, '\0');

  const int failures = SweepWriteFaults(before, clean, 1000, [&](const std::string& messages) {
    ASSERT_GE(messages.size(), stored.size());
    ASSERT_LE(messages.size(), whole.size());
    EXPECT_EQ(messages.substr(0, stored.size()), stored);
    for (std::size_t at = stored.size(); at < messages.size(); at += kBlockSize) {
      const std::string block = messages.substr(at, kBlockSize);
      ASSERT_TRUE(block == whole.substr(at, kBlockSize) || block == zeros) << "byte " << at;
    }
  });
  EXPECT_GT(failures, 20);
}

// The messages a conference's index lists in front of the stored ones,
// header and text.
std::vector<std::string> NewMessages(const std::map<std::string, std::string>& files,
                                     std::uint16_t conference, std::int32_t stored_blocks) {
  const std::string& dat = files.at("MESSAGES.DAT");
  const std::string& ndx = files.at(ConferenceIndexName(conference));
  std::vector<std::string> messages;
  for (std::size_t at = 0; at + kNdxRecordSize <= ndx.size(); at += kNdxRecordSize) {
    const std::int32_t b = MsbinToLong(reinterpret_cast<const std::uint8_t*>(ndx.data() + at));
    if (b <= stored_blocks) break;
    MsgHeader header;
    std::copy_n(dat.data() + static_cast<std::size_t>(b - 1) * kBlockSize, kBlockSize,
                header.data());
    messages.push_back(dat.substr(static_cast<std::size_t>(b - 1) * kBlockSize,
                                  static_cast<std::size_t>(HeaderBlockCount(header)) * kBlockSize));
  }
  return messages;
}

TEST_F(MessageImportTest, EveryLayoutOfAPacketIsReadAtMostTwice) {
  // 2,000 messages over 50 conferences into a base of 300: grouped, each
  // index newest first, and in arrival order, where walking the indexes
  // would read the whole message file once per conference.
  GenOptions o;
  o.messages = 2000;
  o.conferences = 50;
  o.user = kUser;
  o.date = "05-17-1994";
  GenOptions base = o;
  base.messages = 300;
  base.date = "05-16-1994";

  std::map<PacketLayout, std::map<std::string, std::string>> stored;
  std::int32_t stored_blocks = 0;
  // Walked newest first, the chunk two conferences share is read by each.
  // Every layout is read once in block order to check that each record
  // points at a header, then once more: by walking its indexes (newest
  // first, the chunk two conferences share is read by each), or in file
  // order.
  const struct {
    PacketLayout layout;
    std::size_t reads_per_chunk;
    std::size_t extra_reads;
  } cases[] = {{PacketLayout::kGrouped, 2, 1},
               {PacketLayout::kReverse, 2, 50},
               {PacketLayout::kInterleaved, 2, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.layout));
    t_.fs = MemoryFileSystem();
    t_.fs.AddDirectory(kWork);
    o.layout = c.layout;
    GenSummary summary;
    ASSERT_EQ(WritePacket(t_.fs, kWork, o, &summary), kOk);
    ASSERT_EQ(StagePacketFiles(t_.env, kWork, packet_, settings_.OldRepliesConf), kOk);
    ASSERT_EQ(WriteBase(t_.fs, kWork, base, &summary), kOk);
    stored_blocks = static_cast<std::int32_t>(summary.blocks);
    t_.recorded.ClearCalls();

    ASSERT_EQ(Import(), kOk);

    const std::size_t chunks = Chunks(File("MESSAGES.TMP"));
    ASSERT_GT(chunks, 30u);
    EXPECT_LE(t_.recorded.calls(kWork + "MESSAGES.TMP").reads.size(),
              c.reads_per_chunk * chunks + c.extra_reads);
    stored[c.layout] = DatabaseFiles(Dir());
  }
  // Each conference's messages come out in the order of its index, and
  // every index lists them newest first by their place in the packet's
  // message file, whichever order the packet's index gives them: the
  // personal and old-replies lists, which gather the conferences, follow
  // the other file order of an interleaved packet.
  const std::vector<std::string> gathering = {"PERSONAL.NDX", "5000.NDX"};
  ExpectSameFiles(WithRecordsSorted(stored[PacketLayout::kInterleaved], gathering),
                  WithRecordsSorted(stored[PacketLayout::kGrouped], gathering));
  for (std::uint16_t conference = 1; conference <= 50; ++conference) {
    SCOPED_TRACE(conference);
    const std::vector<std::string> grouped =
        NewMessages(stored[PacketLayout::kGrouped], conference, stored_blocks);
    ASSERT_FALSE(grouped.empty());
    EXPECT_EQ(NewMessages(stored[PacketLayout::kReverse], conference, stored_blocks), grouped);
  }
}

}  // namespace
}  // namespace tarnway
