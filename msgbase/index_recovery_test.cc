#include "msgbase/index_recovery.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "common/testing/progress_text.h"
#include "msgbase/message_import.h"
#include "msgbase/packet_staging.h"
#include "msgbase/testing/packet_builder.h"
#include "platform/testing/fault_sweep.h"
#include "platform/testing/test_env.h"

namespace tarnway {
namespace {

const std::string kWork = "work/";
const std::string kUser = "JOHN SMITH";

MessageSpec Msg(std::uint16_t conference, int text_blocks = 1, std::string from = "MARY",
                std::string to = "ALL") {
  MessageSpec m;
  m.conference = conference;
  m.from = std::move(from);
  m.to = std::move(to);
  m.text_blocks = text_blocks;
  m.body = "A message in conference " + std::to_string(conference);
  return m;
}

// The message with one header field replaced.
MessageSpec With(MessageSpec m, std::string MessageSpec::*field, std::string value) {
  m.*field = std::move(value);
  return m;
}
constexpr auto kDate = &MessageSpec::date;
constexpr auto kTime = &MessageSpec::time;
constexpr auto kCount = &MessageSpec::block_count;

// The staged index name of a conference: 001.IDX, 1234.IDX.
std::string Staged(std::uint16_t conference) {
  const std::string name = ConferenceIndexName(conference);
  return name.substr(0, name.size() - 3) + "IDX";
}

// "Updating Message Base", then the progress line with these items.
std::string Progress(const std::vector<std::string>& items) {
  return "Updating Message Base\n" + ProgressText(items);
}

std::string BlockText(const Block& block) {
  return std::string(reinterpret_cast<const char*>(block.data()), block.size());
}

class IndexRecoveryTest : public ::testing::Test {
 protected:
  IndexRecoveryTest() { Reset(); }

  void Reset() {
    t_.fs = MemoryFileSystem();
    t_.fs.AddDirectory(kWork);
    t_.console.Clear();
    t_.clock.Set({1994, 6, 2, 8, 5, 0});
    settings_ = DefaultBbsSettings(t_.clock);
    packet_ = PacketInfo();
    packet_.BbsId = "TESTBBS";
    packet_.UserName = kUser;
    packet_.PacketDate = "05-17-1994";
    packet_.PacketTime = "21:30:45";
  }
  // The packet as staging leaves it: MESSAGES.TMP and the *.IDX it has.
  void Prepare(const PacketBuilder& p) {
    ASSERT_EQ(p.WriteTo(t_.fs, kWork), kOk);
    ASSERT_EQ(StagePacketFiles(t_.env, kWork, packet_, settings_.OldRepliesConf), kOk);
  }
  Status Build() { return BuildConferenceIndexesFromHeaders(t_.env, kWork, "5000"); }
  std::string File(const std::string& name) const { return t_.fs.ReadFile(kWork + name); }
  std::map<std::string, std::string> Dir() const {
    std::map<std::string, std::string> files;
    for (const std::string& name : t_.fs.List(kWork)) files[name] = File(name);
    return files;
  }
  // The *.IDX files of the work directory with their records' block numbers.
  std::map<std::string, std::vector<std::int32_t>> Indexes() const {
    std::map<std::string, std::vector<std::int32_t>> indexes;
    for (const auto& [name, content] : Dir()) {
      if (name.size() < 4 || name.substr(name.size() - 4) != ".IDX") continue;
      std::vector<std::int32_t>& blocks = indexes[name];
      for (std::size_t at = 0; at + kNdxRecordSize <= content.size(); at += kNdxRecordSize) {
        NdxRecord record;
        std::copy_n(content.begin() + static_cast<std::ptrdiff_t>(at), kNdxRecordSize,
                    record.begin());
        blocks.push_back(NdxBlockNumber(record));
      }
    }
    return indexes;
  }

  TestEnv t_;
  BbsSettings settings_;
  PacketInfo packet_;
};

using IndexMap = std::map<std::string, std::vector<std::int32_t>>;

TEST_F(IndexRecoveryTest, WritesEachMessageToItsConferencesIndexInFileOrder) {
  // The packet's own PERSONAL.NDX and an index of the old-replies conference
  // are no conference indexes: the others are built all the same.
  PacketBuilder p;
  p.Message(Msg(1, 2))         // block 2
      .Message(Msg(12))        // 5
      .Message(Msg(0))         // 7
      .Message(Msg(1234, 3))   // 9
      .Message(Msg(1))         // 13
      .Message(Msg(5000))      // 15: the old-replies conference
      .Message(Msg(65535))     // 17
      .Message(Msg(12, 1, "MARY", kUser))  // 19
      .WithoutIndexes()
      .File("PERSONAL.NDX", NdxBytes({19}))
      .File("5000.NDX", NdxBytes({2}));  // not what the message file says
  Prepare(p);
  ASSERT_EQ(p.BlockOf(7), 19);

  ASSERT_EQ(Build(), kOk);

  EXPECT_EQ(File("001.IDX"), NdxBytes({2, 13}));
  EXPECT_EQ(Indexes(), (IndexMap{{"000.IDX", {7}},
                                 {"001.IDX", {2, 13}},
                                 {"012.IDX", {5, 19}},
                                 {"1234.IDX", {9}},
                                 {"5000.IDX", {2}},
                                 {"65535.IDX", {17}},
                                 {"PERSONAL.IDX", {19}}}));
  EXPECT_EQ(t_.console.output(), "");
}

TEST_F(IndexRecoveryTest, APacketThatCarriesItsIndexesIsLeftAlone) {
  // Only some conferences have an index, one of them under a lower-case
  // name: nothing is added for the others.
  for (const std::string index : {"001.NDX", "002.ndx"}) {
    SCOPED_TRACE(index);
    Reset();
    PacketBuilder p;
    p.Message(Msg(1)).Message(Msg(2)).Message(Msg(3)).WithoutIndexes();
    p.File(index, NdxBytes({2}));
    Prepare(p);
    const auto before = Dir();

    ASSERT_EQ(Build(), kOk);

    EXPECT_EQ(Dir(), before);
  }
}

TEST_F(IndexRecoveryTest, WithoutMessagesThereIsNothingToBuild) {
  const struct {
    const char* what;
    bool has_file;
    std::string content;
  } cases[] = {
      {"no message file", false, ""},
      {"an empty message file", true, ""},
      {"only the producer block", true, ProducerBlock("Produced by Qmail")},
      {"a partial block", true, "Produced by"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Reset();
    PacketBuilder p;
    p.WithoutMessages();
    if (c.has_file) p.File("MESSAGES.DAT", c.content);
    Prepare(p);
    const auto before = Dir();

    ASSERT_EQ(Build(), kOk);

    EXPECT_EQ(Dir(), before);
    EXPECT_EQ(t_.console.output(), "");
  }
}

TEST_F(IndexRecoveryTest, ADamagedHeaderIsSkippedAndTheWalkFindsTheNextMessage) {
  // A body whose second text block looks like a header, whose BlockCount of
  // 3 points into the middle of the message after it.
  MessageSpec fake = Msg(9);
  fake.block_count = "3";
  const std::string fake_block = BlockText(MakeHeader(fake));
  MessageSpec hiding = Msg(1, 3);
  hiding.body = std::string(128, 'x') + fake_block + std::string(128, 'y');

  const struct {
    const char* what;
    std::vector<MessageSpec> messages;
    std::vector<std::size_t> listed;  // the messages that get a record
  } cases[] = {
      {"a date without dashes", {Msg(1), With(Msg(1, 2), kDate, "05/17/94"), Msg(2)}, {0, 2}},
      {"a time without colon", {Msg(1), With(Msg(1), kTime, "12.00"), Msg(1)}, {0, 2}},
      {"the first header", {With(Msg(1, 3), kDate, "05 17 94"), Msg(1), Msg(2)}, {1, 2}},
      {"a BlockCount past the end", {Msg(1), With(Msg(2, 2), kCount, "999"), Msg(1)}, {0, 2}},
      {"a BlockCount that is no number", {Msg(1), With(Msg(2), kCount, "x"), Msg(2)}, {0, 2}},
      {"a BlockCount of one", {Msg(1), With(Msg(2, 2), kCount, "1"), Msg(2)}, {0, 2}},
      // Valid, but one block short: the walk lands on a text block of it.
      {"a BlockCount too small", {Msg(1), With(Msg(2, 3), kCount, "3"), Msg(2)}, {0, 1, 2}},
      {"two in a row",
       {Msg(1), With(Msg(1), kDate, "05/17/94"), With(Msg(2, 2), kCount, "0"), Msg(3)},
       {0, 3}},
      {"a text block that looks like a header",
       {Msg(1), With(hiding, kDate, "05/17/94"), Msg(2), Msg(3)},
       {0, 2, 3}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Reset();
    PacketBuilder p;
    for (const MessageSpec& m : c.messages) p.Message(m);
    p.WithoutIndexes();
    Prepare(p);

    ASSERT_EQ(Build(), kOk);

    IndexMap expected;
    for (std::size_t i : c.listed) {
      expected[Staged(p.messages()[i].conference)].push_back(p.BlockOf(i));
    }
    EXPECT_EQ(Indexes(), expected);
  }
}

TEST_F(IndexRecoveryTest, AMessageCutOffByTheEndOfTheFileGetsNoRecord) {
  // A download that broke off inside the last message.
  PacketBuilder p;
  p.Message(Msg(1)).Message(Msg(2)).Message(Msg(1, 3)).WithoutIndexes();
  const std::string whole = p.MessagesDat();
  for (std::size_t cut : {kBlockSize, 2 * kBlockSize, 3 * kBlockSize - 7}) {
    SCOPED_TRACE(cut);
    Reset();
    PacketBuilder q = p;
    q.File("MESSAGES.DAT", whole.substr(0, whole.size() - cut));
    Prepare(q);

    ASSERT_EQ(Build(), kOk);

    EXPECT_EQ(Indexes(), (IndexMap{{"001.IDX", {2}}, {"002.IDX", {4}}}));
  }
}

TEST_F(IndexRecoveryTest, ALargePacketIsReadOnceInChunksAndItsIndexesAreWhole) {
  // 4,500 messages over three conferences: more records than are held back
  // at once, and a message file of many chunks.
  PacketBuilder p;
  IndexMap expected;
  for (int i = 0; i < 4500; ++i) {
    const auto conference = static_cast<std::uint16_t>(1 + i % 3);
    p.Message(Msg(conference, 1 + i % 2));
    expected[Staged(conference)].push_back(p.BlockOf(static_cast<std::size_t>(i)));
  }
  p.WithoutIndexes();
  Prepare(p);
  t_.recorded.ClearCalls();

  ASSERT_EQ(Build(), kOk);

  EXPECT_EQ(Indexes(), expected);
  const std::size_t blocks = File("MESSAGES.TMP").size() / kBlockSize;
  EXPECT_EQ(t_.recorded.calls(kWork + "MESSAGES.TMP").reads.size(), (blocks + 399) / 400);
}

TEST_F(IndexRecoveryTest, AMessageFileThatCannotBeOpenedOrAnIndexNotWrittenFails) {
  PacketBuilder p;
  for (int i = 0; i < 4500; ++i) p.Message(Msg(static_cast<std::uint16_t>(1 + i % 3)));
  p.WithoutIndexes();

  Prepare(p);
  t_.fs.SetReadOnly(kWork + "MESSAGES.TMP");
  EXPECT_EQ(Build(), kAccessDenied);
  EXPECT_EQ(t_.console.output(), "OPEN RESOURCE ERROR 5\nCLOSE RESOURCE 103\n");
  EXPECT_TRUE(Indexes().empty());

  // Writes of the first, a later and the last batch of records.
  for (int writes_before_fault : {0, 4, 5}) {
    SCOPED_TRACE(writes_before_fault);
    Reset();
    Prepare(p);
    t_.fs.FailWritesAfter(writes_before_fault);
    EXPECT_EQ(Build(), kDiskWriteError);
  }
}

TEST_F(IndexRecoveryTest, AnIndexRecordThatPointsAtNoHeaderGivesWayToTheHeaders) {
  // Conference 1's messages at blocks 2 and 6 (three text blocks), 2's at 4
  // and 10; the message file ends at block 11.
  PacketBuilder p;
  p.Message(Msg(1)).Message(Msg(2)).Message(Msg(1, 3)).Message(Msg(2)).WithoutIndexes();
  ASSERT_EQ(p.BlockOf(3), 10);
  const IndexMap from_headers = {{"001.IDX", {2, 6}}, {"002.IDX", {4, 10}}};
  std::vector<std::int32_t> large(900, 2);
  large.push_back(7);
  const struct {
    const char* what;
    std::vector<std::int32_t> index1, index2;
    const char* damaged;
  } cases[] = {
      // A real door indexes text blocks: two of three records.
      {"records at text blocks", {2, 3, 8}, {4, 10}, "001"},
      {"a record past the end", {2, 6}, {4, 12}, "002"},
      {"a record at the producer's block", {1, 2, 6}, {4, 10}, "001"},
      {"a record of 0", {2, 6}, {0}, "002"},
      {"the last record of a large index", large, {4, 10}, "001"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Reset();
    PacketBuilder q = p;
    q.File("001.NDX", NdxBytes(c.index1)).File("002.NDX", NdxBytes(c.index2));
    Prepare(q);

    ASSERT_EQ(Build(), kOk);

    EXPECT_EQ(Indexes(), from_headers);
    EXPECT_EQ(t_.console.output(), "Packet index " + std::string(c.damaged) +
                                       ".NDX points at no message; the messages are filed by "
                                       "their headers\n");
  }
}

TEST_F(IndexRecoveryTest, IndexesThatPointAtHeadersAreKeptAsTheyAre) {
  // Whatever else they hold: the packet's own personal and old-replies
  // indexes are not read by the import, a header of another conference is
  // the BBS's choice, and a message cut off by the end of the file is
  // the import's to skip.
  PacketBuilder p;
  p.Message(Msg(1)).Message(Msg(2)).Message(Msg(1, 3)).WithoutIndexes();
  const std::string whole = p.MessagesDat();
  p.File("MESSAGES.DAT", whole.substr(0, whole.size() - kBlockSize))
      .File("001.NDX", NdxBytes({6, 2, 4}))
      .File("PERSONAL.NDX", NdxBytes({3, 99}))
      .File("5000.NDX", NdxBytes({0}));
  Prepare(p);
  const auto before = Dir();

  ASSERT_EQ(Build(), kOk);

  EXPECT_EQ(Dir(), before);
  EXPECT_EQ(t_.console.output(), "");
}

TEST_F(IndexRecoveryTest, ADamagedIndexThatCannotBeReadOrErasedFails) {
  PacketBuilder p;
  p.Message(Msg(1)).Message(Msg(2)).WithoutIndexes();
  p.File("001.NDX", NdxBytes({5})).File("002.NDX", NdxBytes({4}));

  // The message file cannot be opened: the import would lose every message.
  Prepare(p);
  t_.fs.SetReadOnly(kWork + "MESSAGES.TMP");
  EXPECT_EQ(Build(), kAccessDenied);
  EXPECT_EQ(t_.console.output(), "OPEN RESOURCE ERROR 5\nCLOSE RESOURCE 103\n");
  EXPECT_EQ(Indexes(), (IndexMap{{"001.IDX", {5}}, {"002.IDX", {4}}}));

  // A packet index that cannot be erased would be imported as it is.
  Reset();
  Prepare(p);
  t_.fs.SetReadOnly(kWork + "002.IDX");
  EXPECT_EQ(Build(), kAccessDenied);
}

TEST_F(IndexRecoveryTest, EveryFailedCallFailsTheRebuildOrLeavesItWhole) {
  // A failed call is the result, or (a failed close of a source) leaves the
  // rebuilt indexes whole; the message file is never touched.
  PacketBuilder p;
  p.Message(Msg(1)).Message(Msg(2)).Message(Msg(1, 3)).Message(Msg(2)).WithoutIndexes();
  p.File("001.NDX", NdxBytes({2, 3})).File("002.NDX", NdxBytes({4, 10}));
  const IndexMap from_headers = {{"001.IDX", {2, 6}}, {"002.IDX", {4, 10}}};
  const auto reset = [&] { Reset(); Prepare(p); };
  reset();
  const std::string messages = File("MESSAGES.TMP");
  int failed = 0;
  const int runs = SweepEveryCall(
      t_.fs, reset,
      [&](FileSystem& fs) {
        Env env{fs, t_.clock, t_.console, t_.runner, t_.environment};
        return BuildConferenceIndexesFromHeaders(env, kWork, "5000");
      },
      [&](FaultyFileSystem& faulty, Status status) {
        SCOPED_TRACE(faulty.struck_at() + " -> " + std::to_string(status.code()));
        EXPECT_TRUE(File("MESSAGES.TMP") == messages);
        if (status == kOk) {
          EXPECT_EQ(Indexes(), from_headers);
        } else {
          ++failed;
        }
      });
  EXPECT_GT(runs, 10);
  EXPECT_GT(failed, 0);
}

// Through the import: the rebuilt indexes feed it as the BBS's would have.
class ImportWithoutIndexesTest : public IndexRecoveryTest {
 protected:
  Status Import() { return ImportMessages(t_.env, kWork, settings_, packet_); }
};

TEST_F(ImportWithoutIndexesTest, ThePacketIsImportedAsIfItHadCarriedItsIndexes) {
  // The same packet with and without its indexes gives the same database.
  settings_.ExtraConfRules = "[003:*:*:0][002:*:*:3]";
  PacketBuilder with;
  with.Message(Msg(1, 2))
      .Message(Msg(2, 1, "MARY", kUser))
      .Message(Msg(3))
      .Message(Msg(2))
      .Message(Msg(1, 1, kUser, kUser))
      .Message(With(Msg(1), kDate, "05/17/94"))
      .Message(Msg(1, 1, kUser));
  BaseBuilder base;
  base.Message(Msg(1, 1, "OLD", kUser)).Message(Msg(2)).Message(Msg(1, 1, kUser));

  std::map<std::string, std::string> results[2];
  for (bool indexes : {true, false}) {
    SCOPED_TRACE(indexes ? "with indexes" : "without");
    Reset();
    settings_.ExtraConfRules = "[003:*:*:0][002:*:*:3]";
    PacketBuilder p = with;
    if (indexes) {
      // The BBS lists no damaged header: one listed gives way to the headers.
      p.File("001.NDX", NdxBytes({with.BlockOf(0), with.BlockOf(4), with.BlockOf(6)}));
    } else {
      p.WithoutIndexes();
    }
    Prepare(p);
    ASSERT_EQ(base.WriteTo(t_.fs, kWork), kOk);

    ASSERT_EQ(Import(), kOk);

    EXPECT_EQ(t_.console.output(), Progress({"001.NDX", "002.NDX"}));
    auto& files = results[indexes ? 0 : 1];
    for (const char* name : {"MESSAGES.DAT", "001.NDX", "002.NDX", "003.NDX", "PERSONAL.NDX",
                             "5000.NDX"}) {
      files[name] = File(name);
    }
    EXPECT_FALSE(t_.fs.Exists(kWork + "003.IDX"));
  }
  EXPECT_EQ(results[1], results[0]);
  EXPECT_EQ(results[1].at("001.NDX").size(), 5 * kNdxRecordSize);  // 3 new, 2 old
  EXPECT_EQ(results[1].at("002.NDX").size(), 2 * kNdxRecordSize);  // 1 to the user, 1 old
}

TEST_F(ImportWithoutIndexesTest, AnIndexThatCannotBeBuiltStopsTheImportBeforeTheDatabase) {
  PacketBuilder p;
  for (int i = 0; i < 900; ++i) p.Message(Msg(1, 1, "MARY", kUser));
  p.WithoutIndexes();
  BaseBuilder base;
  base.Message(Msg(1, 1, "OLD", kUser));

  const struct {
    const char* what;
    Status status;
  } cases[] = {{"a read-only message file", kAccessDenied}, {"a failed write", kDiskWriteError}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Reset();
    Prepare(p);
    ASSERT_EQ(base.WriteTo(t_.fs, kWork), kOk);
    const auto before = Dir();
    if (c.status == kAccessDenied) {
      t_.fs.SetReadOnly(kWork + "MESSAGES.TMP");
    } else {
      t_.fs.FailWritesAfter(0);
    }

    EXPECT_EQ(Import(), c.status);
    t_.fs.FailWritesAfter(-1);

    for (const char* name : {"MESSAGES.DAT", "001.NDX", "PERSONAL.NDX"}) {
      EXPECT_EQ(File(name), before.at(name)) << name;
    }
    for (const char* name : {"PERSONAL.TMP", "5000.TMP", "TEMP.NDX"}) {
      EXPECT_FALSE(t_.fs.Exists(kWork + name)) << name;
    }
  }
}

TEST_F(ImportWithoutIndexesTest, APacketWithAMisplacedRecordIsImportedFromItsHeaders) {
  // The same packet without indexes, and with one whose second record points
  // at a text block, gives the same database: nothing valid is lost.
  PacketBuilder p;
  p.Message(Msg(1, 2))
      .Message(Msg(2, 1, "MARY", kUser))
      .Message(Msg(1, 1, kUser))
      .Message(Msg(2));
  BaseBuilder base;
  base.Message(Msg(1, 1, "OLD", kUser)).Message(Msg(2));

  std::map<std::string, std::string> results[2];
  for (bool damaged : {false, true}) {
    SCOPED_TRACE(damaged ? "a damaged index" : "no indexes");
    Reset();
    PacketBuilder q = p;
    if (damaged) {
      q.File("001.NDX", NdxBytes({p.BlockOf(0), p.BlockOf(0) + 1, p.BlockOf(2)}));
    } else {
      q.WithoutIndexes();
    }
    Prepare(q);
    ASSERT_EQ(base.WriteTo(t_.fs, kWork), kOk);

    ASSERT_EQ(Import(), kOk);

    EXPECT_EQ(t_.console.output(),
              "Updating Message Base\n" +
                  std::string(damaged ? "Packet index 001.NDX points at no message; the "
                                        "messages are filed by their headers\n"
                                      : "") +
                  ProgressText({"001.NDX", "002.NDX"}));
    auto& files = results[damaged ? 1 : 0];
    for (const char* name : {"MESSAGES.DAT", "001.NDX", "002.NDX", "PERSONAL.NDX", "5000.NDX"}) {
      files[name] = File(name);
    }
  }
  EXPECT_EQ(results[1], results[0]);
  EXPECT_EQ(results[1].at("001.NDX").size(), 3 * kNdxRecordSize);  // 2 new, 1 old
  EXPECT_EQ(results[1].at("002.NDX").size(), 3 * kNdxRecordSize);  // 2 new, 1 old
}

}  // namespace
}  // namespace tarnway
