#include "msgbase/read_marks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "msgbase/index_pruning.h"
#include "msgbase/message_import.h"
#include "msgbase/packet_staging.h"
#include "msgbase/repack.h"
#include "msgbase/testing/packet_builder.h"
#include "platform/testing/faulty_file_system.h"
#include "platform/testing/test_env.h"
#include "platform/testing/found_names.h"

namespace tarnway {
namespace {

const std::string kWork = "work/";
const std::string kUser = "JOHN SMITH";

std::string Marks(std::initializer_list<int> values) {
  std::string out;
  for (int v : values) out += static_cast<char>(v);
  return out;
}

MessageSpec Msg(std::uint16_t conference, std::string subject, std::string to = "ALL",
                std::string from = "SOMEONE") {
  return {.conference = conference, .to = std::move(to), .from = std::move(from),
          .subject = std::move(subject), .date = "06-01-94", .body = "Text"};
}

// The stored base of a BBS with the reader's marks of it, a new packet and
// the stages of a run between them.
class ReadMarksTest : public ::testing::Test {
 protected:
  ReadMarksTest() {
    t_.fs.AddDirectory(kWork);
    t_.clock.Set({1994, 6, 2, 8, 0, 0});
    settings_ = DefaultBbsSettings(t_.clock);
    packet_.BbsId = "DEMO";
    packet_.UserName = kUser;
    packet_.PacketDate = "06-02-1994";
    packet_.PacketTime = "07:00:00";
    // As the reader saw it: 001.NDX [s1, s0], 002.NDX [s2], PERSONAL.NDX
    // [s2, s1], 5000.NDX [s2]; s2 is a note to oneself.
    base_.UserName(kUser)
        .Message(Msg(1, "s0"))
        .Message(Msg(1, "s1", kUser))
        .Message(Msg(2, "s2", kUser, kUser));
    PacketBuilder control;
    control.Conference(5000, "O_REPLIES").Conference(1, "General").Conference(2, "Chat");
    base_.File("CONTROL.DAT", control.ControlDat());
  }

  std::string File(const std::string& name) const { return t_.fs.ReadFile(kWork + name); }

  // The new packet staged, the stored base unpacked over it with the marks
  // of MultiMail and, when given, blueMail's, the marks taken.
  void Unpack(const PacketBuilder& packet, const std::string& marks,
              const std::string& blue_marks = "") {
    ASSERT_EQ(packet.WriteTo(t_.fs, kWork), kOk);
    ASSERT_EQ(StagePacketFiles(t_.env, kWork, packet_, settings_.OldRepliesConf), kOk);
    ASSERT_EQ(base_.WriteTo(t_.fs, kWork), kOk);
    t_.fs.WriteFile(kWork + "DEMO.RED", marks);
    if (!blue_marks.empty()) t_.fs.WriteFile(kWork + "DEMO.xti", blue_marks);
    ASSERT_EQ(marks_.Take(t_.env, kWork), kOk);
  }
  void ImportAndRestore() {
    ASSERT_EQ(ImportMessages(t_.env, kWork, settings_, packet_), kOk);
    ASSERT_EQ(RestorePacketFiles(t_.env, kWork, packet_), kOk);
  }

  TestEnv t_;
  BbsSettings settings_;
  PacketInfo packet_;
  BaseBuilder base_;
  ReadMarks marks_;
};

// Today's packet: n0 to the user in conference 1, n1 in conference 2, and
// conference 3, new and empty, listed last.
PacketBuilder NextPacket() {
  PacketBuilder p;
  p.BbsId("DEMO")
      .UserName(kUser)
      .Conference(5000, "O_REPLIES")
      .Conference(1, "General")
      .Conference(2, "Chat")
      .Conference(3, "New")
      .Message(Msg(1, "n0", kUser))
      .Message(Msg(2, "n1"));
  return p;
}

// The stored marks in the reader's order: PERSONAL [s2, s1], 5000 [s2],
// 1 [s1, s0], 2 [s2].
const std::string kStored = Marks({0x18, 0x09, 0x01, 0x03, 0x05, 0x07});

TEST_F(ReadMarksTest, EveryStoredMessageKeepsItsMarkAcrossAnImportAndPruning) {
  Unpack(NextPacket(), kStored);
  ImportAndRestore();
  ASSERT_EQ(marks_.Carry(t_.env, kWork), kOk);
  // PERSONAL [n0, s2, s1], 5000 [s2], 1 [n0, s1, s0], 2 [n1, s2].
  EXPECT_EQ(File("DEMO.RED"), Marks({0, 0x18, 0x09, 0x01, 0, 0x03, 0x05, 0, 0x07}));

  // Conference 1 cut to its newest two: s0 loses its byte.
  ASSERT_EQ(marks_.Take(t_.env, kWork), kOk);
  settings_.ExtraConfRules = "[001:2:*:*]";
  ASSERT_EQ(PruneConferenceIndexes(t_.env, settings_, kWork), kOk);
  ASSERT_EQ(marks_.Carry(t_.env, kWork), kOk);
  EXPECT_EQ(File("DEMO.RED"), Marks({0, 0x18, 0x09, 0x01, 0, 0x03, 0, 0x07}));
  EXPECT_FALSE(t_.fs.Exists(kWork + "READMARK.TMP"));
  EXPECT_FALSE(t_.fs.Exists(kWork + "READMARK.OLD"));
}

TEST_F(ReadMarksTest, TheRepackMovesEveryMessageAndTheMarksFollow) {
  PacketBuilder p = NextPacket();
  Unpack(p, kStored);
  ImportAndRestore();
  // Taken again from the base as the import left it, as after a run.
  ASSERT_EQ(marks_.Carry(t_.env, kWork), kOk);
  ASSERT_EQ(marks_.Take(t_.env, kWork), kOk);

  // s0 is past its days; the personal index keeps its order: [n0, s2, s1].
  settings_.ExtraConfRules = "[001:200:0:*]";
  ASSERT_EQ(RepackMessageBase(t_.env, kWork, settings_, packet_), kOk);
  ASSERT_EQ(marks_.Carry(t_.env, kWork), kOk);
  // PERSONAL [n0, s2, s1], 5000 [s2], 1 [n0, s1], 2 [n1, s2]: the messages to
  // the user are aged by the personal rule and stay.
  EXPECT_EQ(File("DEMO.RED"), Marks({0, 0x18, 0x09, 0x01, 0, 0x03, 0, 0x07}));
}

TEST_F(ReadMarksTest, MessagesPastTheEndOfTheMarksStayAsTheReaderShowedThem) {
  // A marks file shorter than the base: the reader shows the rest as read.
  Unpack(NextPacket(), Marks({0x18, 0x09}));
  ImportAndRestore();
  ASSERT_EQ(marks_.Carry(t_.env, kWork), kOk);
  EXPECT_EQ(File("DEMO.RED"), Marks({0, 0x18, 0x09, 0xFF, 0, 0xFF, 0xFF, 0, 0xFF}));
}

// blueMail's marks of the same base: two bytes a message, 5000 [s2],
// 1 [s1, s0], 2 [s2]; no personal area.
const std::string kBlueStored = Marks({0x51, 0x52, 0x61, 0x62, 0x71, 0x72, 0x81, 0x82});

TEST_F(ReadMarksTest, BlueMailsMarksAreCarriedByPositionBesideMultiMails) {
  Unpack(NextPacket(), kStored, kBlueStored);
  ImportAndRestore();
  ASSERT_EQ(marks_.Carry(t_.env, kWork), kOk);
  EXPECT_EQ(File("DEMO.RED"), Marks({0, 0x18, 0x09, 0x01, 0, 0x03, 0x05, 0, 0x07}));
  // 5000 [s2], 1 [n0, s1, s0], 2 [n1, s2].
  EXPECT_EQ(File("DEMO.xti"),
            Marks({0x51, 0x52, 0, 0, 0x61, 0x62, 0x71, 0x72, 0, 0, 0x81, 0x82}));

  // After a repack, which drops s0 and moves the rest; a file that ends
  // early leaves the rest of the messages without marks.
  t_.fs.WriteFile(kWork + "DEMO.xti", Marks({0x51, 0x52, 0, 0, 0x61}));
  ASSERT_EQ(marks_.Take(t_.env, kWork), kOk);
  settings_.ExtraConfRules = "[001:200:0:*]";
  ASSERT_EQ(RepackMessageBase(t_.env, kWork, settings_, packet_), kOk);
  ASSERT_EQ(marks_.Carry(t_.env, kWork), kOk);
  // 5000 [s2], 1 [n0, s1], 2 [n1, s2]: s1 had one byte of its two.
  EXPECT_EQ(File("DEMO.xti"), Marks({0x51, 0x52, 0, 0, 0x61, 0, 0, 0, 0, 0}));
}

TEST_F(ReadMarksTest, MarksSavedForTheBaseShownAreCarriedToTheBaseStoredSince) {
  // The reader's work directory shows the stored base; the base was stored
  // again since, with today's packet imported.
  const std::string shown = "shown/", stored = "stored/", scratch = "scratch/";
  for (const std::string& dir : {shown, stored, scratch}) t_.fs.AddDirectory(dir);
  ASSERT_EQ(base_.WriteTo(t_.fs, shown), kOk);
  t_.fs.WriteFile(shown + "demo.red", kStored);
  t_.fs.WriteFile(shown + "DEMO.xti", kBlueStored);
  Unpack(NextPacket(), Marks({0xEE}));
  ImportAndRestore();
  ASSERT_EQ(marks_.Carry(t_.env, kWork), kOk);
  for (const std::string& name : t_.fs.List(kWork)) {
    t_.fs.WriteFile(stored + name, t_.fs.ReadFile(kWork + name));
  }

  ASSERT_EQ(CarryMarksFile(t_.env, shown, "demo.red", stored, scratch), kOk);
  ASSERT_EQ(CarryMarksFile(t_.env, shown, "DEMO.xti", stored, scratch), kOk);
  // The stored base's own marks file of that name takes the reader's, under
  // the reader's spelling.
  std::vector<std::string> found;
  ASSERT_EQ(t_.fs.Find(stored + "*.RED", &found), kOk);
  EXPECT_EQ(found, std::vector<std::string>{"demo.red"});
  EXPECT_EQ(t_.fs.ReadFile(stored + "demo.red"),
            Marks({0, 0x18, 0x09, 0x01, 0, 0x03, 0x05, 0, 0x07}));
  EXPECT_EQ(t_.fs.ReadFile(stored + "DEMO.xti"),
            Marks({0x51, 0x52, 0, 0, 0x61, 0x62, 0x71, 0x72, 0, 0, 0x81, 0x82}));
  EXPECT_EQ(t_.fs.ReadFile(shown + "demo.red"), kStored);
  EXPECT_TRUE(t_.fs.List(scratch).empty());
  EXPECT_EQ(CarryMarksFile(t_.env, shown, "DEMO.TXT", stored, scratch), kInvalidData);
}

TEST_F(ReadMarksTest, WithoutMarksNothingIsWritten) {
  ASSERT_EQ(NextPacket().WriteTo(t_.fs, kWork), kOk);
  ASSERT_EQ(StagePacketFiles(t_.env, kWork, packet_, settings_.OldRepliesConf), kOk);
  ASSERT_EQ(base_.WriteTo(t_.fs, kWork), kOk);
  ASSERT_EQ(marks_.Take(t_.env, kWork), kOk);
  ImportAndRestore();
  ASSERT_EQ(marks_.Carry(t_.env, kWork), kOk);
  EXPECT_TRUE(FoundNames(t_.fs, kWork + "*.RED").empty());
  EXPECT_FALSE(t_.fs.Exists(kWork + "READMARK.OLD"));
}

TEST_F(ReadMarksTest, AFailedRewriteLeavesTheMarksAsTheyWere) {
  Unpack(NextPacket(), kStored);
  ImportAndRestore();
  t_.fs.FailWritesAfter(0);
  EXPECT_EQ(marks_.Carry(t_.env, kWork), kDiskWriteError);
  t_.fs.FailWritesAfter(-1);
  EXPECT_EQ(File("DEMO.RED"), kStored);
  EXPECT_FALSE(t_.fs.Exists(kWork + "READMARK.TMP"));
}

TEST_F(ReadMarksTest, EveryFailedCallFailsTheCarryAndLeavesTheMarksAsTheyWere) {
  const std::string carried = Marks({0, 0x18, 0x09, 0x01, 0, 0x03, 0x05, 0, 0x07});
  // The marks taken as the stored base is unpacked and carried after the
  // import, through `fs`; the import itself goes through the plain one.
  const auto run = [&](FaultyFileSystem& fs) -> Status {
    t_.fs = MemoryFileSystem();
    t_.fs.AddDirectory(kWork);
    Env env{fs, t_.clock, t_.console, t_.runner, t_.environment};
    ReadMarks marks;
    EXPECT_EQ(NextPacket().WriteTo(t_.fs, kWork), kOk);
    EXPECT_EQ(StagePacketFiles(t_.env, kWork, packet_, settings_.OldRepliesConf), kOk);
    EXPECT_EQ(base_.WriteTo(t_.fs, kWork), kOk);
    t_.fs.WriteFile(kWork + "DEMO.RED", kStored);
    Status status = marks.Take(env, kWork);
    ImportAndRestore();
    if (status == kOk) status = marks.Carry(env, kWork);
    return status;
  };
  FaultyFileSystem counting(t_.fs);
  ASSERT_EQ(run(counting), kOk);
  ASSERT_EQ(File("DEMO.RED"), carried);
  EXPECT_FALSE(t_.fs.Exists(kWork + "READMARK.OLD"));
  for (const auto call : FaultyFileSystem::kAllCalls) {
    for (int n = 1; n <= counting.calls(call); ++n) {
      FaultyFileSystem faulty(t_.fs);
      faulty.FailNth(call, n);
      const Status status = run(faulty);
      SCOPED_TRACE(std::string(FaultyFileSystem::Name(call)) + " #" + std::to_string(n) + ": " +
                   faulty.struck_at());
      EXPECT_NE(status, kOk);
      EXPECT_EQ(File("DEMO.RED"), kStored);
      EXPECT_FALSE(t_.fs.Exists(kWork + "READMARK.TMP"));
    }
  }
}

TEST(MatchAreaEntriesTest, AMessageIsKnownByItsPlaceThenByItsHeader) {
  struct Listed {
    std::int32_t block;
    std::string subject;
  };
  const auto entries = [](const std::vector<Listed>& listed) {
    std::vector<ReaderEntry> out;
    for (const Listed& l : listed) {
      out.push_back({l.block, HeaderDigest(MakeHeader({.subject = l.subject}))});
    }
    return out;
  };
  struct Case {
    const char* what;
    std::vector<Listed> before, now;
    std::vector<std::int32_t> match;
  };
  const std::vector<Case> cases = {
      {"new records in front, the stored ones where they were",
       {{2, "a"}, {4, "b"}},
       {{6, "c"}, {2, "a"}, {4, "b"}},
       {-1, 0, 1}},
      {"moved by the repack: the header alone, each copy once, in order",
       {{8, "a"}, {12, "a"}, {20, "b"}},
       {{2, "a"}, {4, "a"}, {6, "b"}},
       {0, 1, 2}},
      {"a copy that kept its place wins over an equal header elsewhere",
       {{2, "a"}},
       {{6, "a"}, {2, "a"}},
       {-1, 0}},
      {"another message at a stored block is new", {{2, "a"}}, {{2, "b"}}, {-1}},
      {"an area that was empty", {}, {{2, "a"}}, {-1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(MatchAreaEntries(entries(c.before), entries(c.now)), c.match);
  }
}

}  // namespace
}  // namespace tarnway
