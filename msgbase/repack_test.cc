#include "msgbase/repack.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "msgbase/testing/packet_builder.h"
#include "platform/testing/host_files.h"
#include "platform/testing/fault_sweep.h"
#include "platform/testing/host_test_env.h"
#include "platform/testing/temp_dir.h"
#include "platform/testing/test_env.h"
#include "platform/testing/tmpfs_mount.h"

namespace tarnway {
namespace {

using Names = std::vector<std::string>;

const std::string kWork = "work/";
const std::string kUser = "JOHN SMITH";

std::string Bytes(std::initializer_list<int> values) {
  std::string out;
  for (int v : values) out += static_cast<char>(v);
  return out;
}

class RepackTest : public ::testing::Test {
 protected:
  RepackTest() {
    t_.fs.AddDirectory(kWork);
    t_.clock.Set({1994, 3, 20, 23, 0, 0});
    settings_.PurgeMsgDays = 7;
    settings_.MaxMsgsPerConf = 200;
    settings_.OldRepliesConf = "5000";
    packet_.UserName = kUser;
    base_.UserName(kUser);
  }

  Status Repack() {
    EXPECT_EQ(base_.WriteTo(t_.fs, kWork), kOk);
    return RepackMessageBase(t_.env, kWork, settings_, packet_);
  }

  // The bytes of the i-th message given to the base builder.
  std::string Message(std::size_t i) const {
    const std::string dat = base_.MessagesDat();
    const auto blocks = static_cast<std::size_t>(TextBlockCount(base_.messages()[i]) + 1);
    return dat.substr(static_cast<std::size_t>(base_.BlockOf(i) - 1) * 128, blocks * 128);
  }

  std::string File(const std::string& name) const { return t_.fs.ReadFile(kWork + name); }
  bool Has(const std::string& name) const { return t_.fs.Exists(kWork + name); }

  // The new MESSAGES.DAT without its notice block.
  std::string MessagesAfterNotice() const { return File("MESSAGES.DAT").substr(128); }

  TestEnv t_;
  BbsSettings settings_;
  PacketInfo packet_;
  BaseBuilder base_;
};

TEST_F(RepackTest, NoticeBlockThenTheMessagesInConferenceAndIndexOrder) {
  base_.Message({.conference = 2, .subject = "two-a", .date = "03-19-94", .text_blocks = 2})
      .Message({.conference = 1, .subject = "one-a", .date = "03-18-94"})
      .Message({.conference = 1, .subject = "one-b", .date = "03-19-94", .text_blocks = 3});
  ASSERT_EQ(Repack(), kOk);

  const std::string dat = File("MESSAGES.DAT");
  ASSERT_EQ(dat.size(), 128u * (1 + 4 + 2 + 3));
  const std::string notice = dat.substr(0, 128);
  EXPECT_EQ(notice.substr(0, 19), "Created By Tarnway.");
  for (std::size_t i = 19; i < 82; ++i) EXPECT_GE(notice[i], ' ') << i;
  EXPECT_EQ(notice.substr(82), std::string(46, '\0'));

  // 001.NDX lists one-b first (the newest import), then one-a; 002.NDX follows.
  EXPECT_EQ(dat.substr(128), Message(2) + Message(1) + Message(0));
  EXPECT_EQ(File("001.NDX"), Bytes({0, 0, 0, 0x82, 0}) + NdxBytes({6}));
  EXPECT_EQ(File("002.NDX"), NdxBytes({8}));
  EXPECT_EQ(Names(t_.fs.List(kWork)), (Names{"001.NDX", "002.NDX", "MESSAGES.DAT"}));
  EXPECT_EQ(t_.console.output(),
            "Repacking Message Base...\n"
            "  Processing:             " +
                std::string(12, '\b') + "     001.NDX" + std::string(12, '\b') +
                "     002.NDX\n");
}

TEST_F(RepackTest, AgeTestWithTheCenturyRule) {
  struct Case {
    const char* date;
    std::int32_t purge_days;
    bool kept;
  };
  const Case cases[] = {
      {"03-13-00", 7, false},  // exactly 7 days old
      {"03-14-00", 7, true},   // 6 days old
      {"03-19-99", 7, false},  // 1999
      {"03-19-89", 7, true},   // 2089: in the future
      {"03-20-00", 0, false},  // today, with 0 days
      {"03-21-00", 0, true},   // tomorrow
      {"01-01-00", 2147483647, true},  // the sum does not wrap
      {"03-19-00", -1, false},
  };
  t_.clock.Set({2000, 3, 20, 8, 0, 0});
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.date) + " with " + std::to_string(c.purge_days) + " days");
    settings_.PurgeMsgDays = c.purge_days;
    base_ = BaseBuilder();
    base_.UserName(kUser).Message({.conference = 1, .date = c.date});
    ASSERT_EQ(Repack(), kOk);
    EXPECT_EQ(Has("001.NDX"), c.kept);
    EXPECT_EQ(MessagesAfterNotice(), c.kept ? Message(0) : "");
  }
}

// A message to the user is aged by the rule for PERSONAL, one from the user
// by the old-replies rule, and a note to oneself by PERSONAL; each kept one
// keeps its conference index entry and is listed in the user's indexes.
TEST_F(RepackTest, PersonalAndOldRepliesPurgeDays) {
  t_.clock.Set({1994, 3, 31, 8, 0, 0});
  settings_.ExtraConfRules = "[PERSONAL:*:30:*][5000:*:20:*]";
  base_.Message({.conference = 1, .to = kUser, .date = "03-01-94"})        // 0: 30 days
      .Message({.conference = 1, .to = kUser, .date = "03-02-94"})         // 1: 29 days
      .Message({.conference = 1, .from = kUser, .date = "03-11-94"})       // 2: 20 days
      .Message({.conference = 1, .from = kUser, .date = "03-12-94"})       // 3: 19 days
      .Message({.conference = 1, .to = kUser, .from = kUser, .date = "03-02-94"})  // 4
      .Message({.conference = 1, .date = "03-24-94"})                      // 5: 7 days
      .Message({.conference = 1, .date = "03-25-94"});                     // 6: 6 days
  ASSERT_EQ(Repack(), kOk);
  // Index order: 6, 4, 3, 1 (newest import first), at blocks 2, 4, 6, 8.
  EXPECT_EQ(MessagesAfterNotice(), Message(6) + Message(4) + Message(3) + Message(1));
  EXPECT_EQ(File("001.NDX"), NdxBytes({2, 4, 6, 8}));
  EXPECT_EQ(File("PERSONAL.NDX"), NdxBytes({4, 8}));
  EXPECT_EQ(File("5000.NDX"), NdxBytes({4, 6}));
}

TEST_F(RepackTest, ConferenceEmptiedLosesItsIndex) {
  base_.Message({.conference = 1, .to = kUser, .date = "03-01-94"})
      .Message({.conference = 2, .date = "03-19-94"})
      .Message({.conference = 3, .from = kUser, .date = "03-02-94"});
  ASSERT_EQ(Repack(), kOk);
  EXPECT_EQ(Names(t_.fs.List(kWork)), (Names{"002.NDX", "MESSAGES.DAT"}));
  EXPECT_EQ(MessagesAfterNotice(), Message(1));
}

// A message that no conference index lists any more (pruning cut it off) is
// not carried over, even when PERSONAL.NDX still lists it.
TEST_F(RepackTest, UnlistedMessageIsNotCarriedOver) {
  base_.Message({.conference = 1, .to = kUser, .subject = "cut off", .date = "03-19-94"})
      .Message({.conference = 1, .to = kUser, .subject = "kept", .date = "03-19-94"});
  ASSERT_EQ(base_.WriteTo(t_.fs, kWork), kOk);
  t_.fs.WriteFile(kWork + "001.NDX", NdxBytes({base_.BlockOf(1)}));
  ASSERT_EQ(RepackMessageBase(t_.env, kWork, settings_, packet_), kOk);
  EXPECT_EQ(MessagesAfterNotice(), Message(1));
  EXPECT_EQ(File("001.NDX"), NdxBytes({2}));
  EXPECT_EQ(File("PERSONAL.NDX"), NdxBytes({2}));
}

TEST_F(RepackTest, ExtendedHeadersOfTheKeptMessagesMoveWithThem) {
  base_.Message({.conference = 1, .subject = "too old", .date = "03-01-94"})
      .Message({.conference = 2, .subject = "two", .date = "03-19-94", .text_blocks = 2})
      .Message({.conference = 1, .subject = "one", .date = "03-19-94"});
  ASSERT_EQ(base_.WriteTo(t_.fs, kWork), kOk);
  // Blocks 1, 3 and 6 hold the messages (offsets 0, 100, 280).
  t_.fs.WriteFile(kWork + "HEADERS.DAT",
                  "[0]\r\nSubject: too old\r\n"
                  "[100]\r\nSubject: two\r\n"
                  "[280]\r\nSubject: one\r\n"
                  "[1000]\r\nSubject: a message cut off long ago\r\n");
  ASSERT_EQ(RepackMessageBase(t_.env, kWork, settings_, packet_), kOk);
  // 001.NDX first: "one" at block 2, then "two" at block 4.
  EXPECT_EQ(File("001.NDX"), NdxBytes({2}));
  EXPECT_EQ(File("002.NDX"), NdxBytes({4}));
  // The sections in the order the stored file has them.
  EXPECT_EQ(File("HEADERS.DAT"), "[180]\r\nSubject: two\r\n[80]\r\nSubject: one\r\n");
  EXPECT_FALSE(Has("HEADERS.TM2"));
}

TEST_F(RepackTest, NoConferenceIndexLeavesOnlyTheNotice) {
  base_.Message({.conference = 1, .to = kUser, .from = kUser, .date = "03-19-94"});
  ASSERT_EQ(base_.WriteTo(t_.fs, kWork), kOk);
  t_.fs.Remove(kWork + "001.NDX").IgnoreError();
  ASSERT_TRUE(Has("PERSONAL.NDX"));
  ASSERT_TRUE(Has("5000.NDX"));
  ASSERT_EQ(RepackMessageBase(t_.env, kWork, settings_, packet_), kOk);
  EXPECT_EQ(Names(t_.fs.List(kWork)), Names{"MESSAGES.DAT"});
  EXPECT_EQ(File("MESSAGES.DAT").size(), 128u);
  EXPECT_EQ(t_.console.output(), "Repacking Message Base...\n  Processing:             \n");
}

// A file under an index's scratch name that the repack did not write (left
// by a damaged stored archive, say) never takes an index's place: its
// records would point anywhere in the new MESSAGES.DAT.
TEST_F(RepackTest, OnlyTheIndexesItWroteReplaceTheOldOnes) {
  base_.Message({.conference = 1, .subject = "kept", .date = "03-19-94"});
  ASSERT_EQ(base_.WriteTo(t_.fs, kWork), kOk);
  t_.fs.WriteFile(kWork + "002.IDX", NdxBytes({40, 2}));
  t_.fs.WriteFile(kWork + "PERSONAL.IDX", NdxBytes({2}));
  ASSERT_EQ(RepackMessageBase(t_.env, kWork, settings_, packet_), kOk);
  EXPECT_FALSE(Has("002.NDX"));
  EXPECT_FALSE(Has("PERSONAL.NDX"));
  EXPECT_EQ(File("001.NDX"), NdxBytes({2}));
  EXPECT_EQ(MessagesAfterNotice(), Message(0));
}

// Records that point at nothing usable are dropped whole: a header that
// fails the sanity test, a block number past the end of the file or below 1,
// and a BlockCount that runs past the end. The messages around them keep
// their blocks and the new numbering.
TEST_F(RepackTest, DamagedRecordsAreDropped) {
  base_.Message({.conference = 1, .subject = "good", .date = "03-19-94", .text_blocks = 2})
      .Message({.conference = 1, .date = "03/19/94"})  // no "-": not a header
      .Message({.conference = 1, .subject = "good too", .date = "03-19-94"})
      .Message({.conference = 1, .date = "03-19-94", .block_count = "9"});  // 2 blocks left
  ASSERT_EQ(base_.WriteTo(t_.fs, kWork), kOk);
  const std::int32_t past_end = base_.BlockCount() + 1;
  t_.fs.WriteFile(kWork + "001.NDX",
                  NdxBytes({base_.BlockOf(3), past_end, 0, -3, base_.BlockOf(2),
                            base_.BlockOf(1), base_.BlockOf(0)}) +
                      "\x81");  // and a partial record
  ASSERT_EQ(RepackMessageBase(t_.env, kWork, settings_, packet_), kOk);
  EXPECT_EQ(MessagesAfterNotice(), Message(2) + Message(0));
  EXPECT_EQ(File("001.NDX"), NdxBytes({2, 4}));
}

// A base past one chunk of the reader and one batch of the writers comes out
// whole: every message, in index order, across the 400-block boundaries.
TEST_F(RepackTest, LargeBaseCrossesChunksAndBatches) {
  std::string expected;
  for (int i = 0; i < 300; ++i) {
    base_.Message({.conference = static_cast<std::uint16_t>(1 + i % 2),
                   .subject = "message " + std::to_string(i),
                   .date = "03-19-94",
                   .text_blocks = 1 + i % 3});
  }
  ASSERT_EQ(Repack(), kOk);
  for (const std::uint16_t conf : {std::uint16_t{1}, std::uint16_t{2}}) {
    for (int i = 299; i >= 0; --i) {
      if (1 + i % 2 == conf) expected += Message(static_cast<std::size_t>(i));
    }
  }
  EXPECT_EQ(MessagesAfterNotice(), expected);
  // 901 blocks with the notice: two full batches of 400, then the rest.
  EXPECT_EQ(t_.recorded.calls(kWork + "MESSAGES.TMP").writes,
            (std::vector<std::size_t>{400 * 128, 400 * 128, 101 * 128}));
}

// A full disk while the new base is written: the buffered writers report the
// lost batch and go on, and the repack then returns 101, so that the run
// stops before the stored database archive is replaced.
TEST_F(RepackTest, FullDiskReturns101) {
  struct Case {
    int writes_before_failure;
    std::string lines;
  };
  const Case cases[] = {
      {1, "Error in CloseBuf\n"},                          // the messages
      {0, "Error in CloseIBuf\nError in CloseBuf\n"},     // the index as well
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.writes_before_failure);
    base_ = BaseBuilder();
    base_.UserName(kUser).Message({.conference = 1, .date = "03-19-94"});
    ASSERT_EQ(base_.WriteTo(t_.fs, kWork), kOk);
    t_.console.Clear();
    t_.fs.FailWritesAfter(c.writes_before_failure);
    EXPECT_EQ(RepackMessageBase(t_.env, kWork, settings_, packet_), kDiskWriteError);
    t_.fs.FailWritesAfter(-1);
    const std::string& out = t_.console.output();
    std::string errors;
    for (std::size_t at = out.find("Error"); at != std::string::npos; at = out.find("Error", at + 1)) {
      errors += out.substr(at, out.find('\n', at) + 1 - at);
    }
    EXPECT_EQ(errors, c.lines);
    EXPECT_FALSE(Has("MESSAGES.TMP"));
  }
}

TEST_F(RepackTest, DiskFullingUpReturns101) {
  base_.Message({.conference = 1, .date = "03-19-94", .text_blocks = 4})
      .Message({.conference = 1, .date = "03-19-94"});
  ASSERT_EQ(base_.WriteTo(t_.fs, kWork), kOk);
  const std::string messages = File("MESSAGES.DAT");
  const std::string index = File("001.NDX");
  // Room for the new index, not for the new message file.
  t_.fs.SetCapacity(static_cast<std::int64_t>(messages.size() + 2 * index.size()));
  EXPECT_EQ(RepackMessageBase(t_.env, kWork, settings_, packet_), kDiskWriteError);
  EXPECT_NE(t_.console.output().find("Error in CloseBuf\n"), std::string::npos);
  // The new index would list blocks of the message file that was not
  // written: the old base stays as it was, without the new files.
  EXPECT_EQ(File("MESSAGES.DAT"), messages);
  EXPECT_EQ(File("001.NDX"), index);
  EXPECT_EQ(Names(t_.fs.List(kWork)), (Names{"001.NDX", "MESSAGES.DAT"}));
}

// The write of a message to the user's list, and the creation of any new
// index, fail the repack with their own status, as they fail the import; the
// old base stays.
TEST_F(RepackTest, UnbufferedFailuresFailTheRepack) {
  struct Case {
    const char* what;
    std::string read_only;
    int writes_before_failure;
    int exit_code;
  };
  const Case cases[] = {
      {"personal record write", "", 0, 101},
      {"personal index not created", "PERSONAL.IDX", -1, 5},
      {"conference index not created", "001.IDX", -1, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestEnv t;
    t.fs.AddDirectory(kWork);
    t.clock.Set({1994, 3, 20, 8, 0, 0});
    BaseBuilder base;
    base.UserName(kUser).Message({.conference = 1, .to = kUser, .date = "03-19-94"});
    ASSERT_EQ(base.WriteTo(t.fs, kWork), kOk);
    if (!c.read_only.empty()) {
      t.fs.WriteFile(kWork + c.read_only, "");
      t.fs.SetReadOnly(kWork + c.read_only);
    }
    t.fs.FailWritesAfter(c.writes_before_failure);
    EXPECT_EQ(RepackMessageBase(t.env, kWork, settings_, packet_), Status(static_cast<std::int16_t>(c.exit_code)));
    EXPECT_EQ(t.console.diagnostics(), "");
    t.fs.FailWritesAfter(-1);
    EXPECT_EQ(t.fs.ReadFile(kWork + "MESSAGES.DAT"), base.MessagesDat());
  }
}

// A new file that cannot be created is not noticed where it happens; its
// error becomes the repack's status.
TEST_F(RepackTest, NewFileNotCreatedBecomesTheStatus) {
  for (const char* name : {"MESSAGES.TMP", "PERSONAL.IDX", "5000.IDX"}) {
    SCOPED_TRACE(name);
    TestEnv t;
    t.fs.AddDirectory(kWork);
    t.clock.Set({1994, 3, 20, 8, 0, 0});
    BaseBuilder base;
    base.UserName(kUser).Message({.conference = 1, .date = "03-19-94"});
    ASSERT_EQ(base.WriteTo(t.fs, kWork), kOk);
    t.fs.WriteFile(kWork + name, "");
    t.fs.SetReadOnly(kWork + name);
    EXPECT_EQ(RepackMessageBase(t.env, kWork, settings_, packet_), kAccessDenied);
  }
}

// Without a message file every listed message is lost with the reader's
// reports; the rest of the repack goes on.
TEST_F(RepackTest, MissingMessageFileIsReported) {
  base_.Message({.conference = 1, .date = "03-19-94"});
  ASSERT_EQ(base_.WriteTo(t_.fs, kWork), kOk);
  t_.fs.Remove(kWork + "MESSAGES.DAT").IgnoreError();
  EXPECT_EQ(RepackMessageBase(t_.env, kWork, settings_, packet_), kOk);
  EXPECT_NE(t_.console.output().find("OPEN RESOURCE ERROR 2\n"), std::string::npos);
  EXPECT_NE(t_.console.output().find("CLOSE RESOURCE "), std::string::npos);
  EXPECT_EQ(Names(t_.fs.List(kWork)), Names{"MESSAGES.DAT"});
  EXPECT_EQ(File("MESSAGES.DAT").size(), 128u);
}

// A message file or an index that is there but cannot be read (a read-only
// file unpacked from a damaged archive) would leave the repack with fewer
// messages than the base holds: its status stops the run before the stored
// database archive is replaced.
TEST_F(RepackTest, UnreadableSourceBecomesTheStatus) {
  for (const char* name : {"MESSAGES.DAT", "001.NDX"}) {
    SCOPED_TRACE(name);
    TestEnv t;
    t.fs.AddDirectory(kWork);
    t.clock.Set({1994, 3, 20, 8, 0, 0});
    BaseBuilder base;
    base.UserName(kUser).Message({.conference = 1, .date = "03-19-94"});
    ASSERT_EQ(base.WriteTo(t.fs, kWork), kOk);
    t.fs.SetReadOnly(kWork + name);
    EXPECT_EQ(RepackMessageBase(t.env, kWork, settings_, packet_), kAccessDenied);
  }
}


// --- On the host's file system: a real directory, and a real full disk (a
// small tmpfs, mounted when the tests run as root).

class HostRepackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = temp_.dir();
    t_.clock.Set({1994, 3, 20, 8, 0, 0});
    settings_.PurgeMsgDays = 7;
    settings_.MaxMsgsPerConf = 200;
    settings_.OldRepliesConf = "5000";
    packet_.UserName = kUser;
  }
  bool MountSmallDisk(int kib) {
    work_ = dir_ + "disk/";
    std::filesystem::create_directory(work_);
    disk_.emplace(work_, std::to_string(kib) + "k");
    return disk_->mounted();
  }
  std::string Read(const std::string& name) const { return ReadHostFile(work_ + name); }
  std::vector<std::string> Listing() const { return HostEntries(work_); }

  TempDir temp_;
  HostTestEnv t_;
  std::string dir_;
  std::string work_;
  std::optional<TmpfsMount> disk_;
  BbsSettings settings_;
  PacketInfo packet_;
};

TEST_F(HostRepackTest, RebuildsARealDirectory) {
  work_ = dir_;
  BaseBuilder base;
  base.UserName(kUser)
      .Message({.conference = 1, .to = kUser, .date = "03-10-94"})  // too old
      .Message({.conference = 1, .from = kUser, .date = "03-18-94", .text_blocks = 2})
      .Message({.conference = 2, .to = kUser, .date = "03-19-94"});
  ASSERT_EQ(base.WriteTo(t_.fs, work_), kOk);
  std::filesystem::rename(work_ + "001.NDX", work_ + "001.ndx");  // as a Unix packet names it
  ASSERT_EQ(RepackMessageBase(t_.env, work_, settings_, packet_), kOk);
  const std::string dat = base.MessagesDat();
  EXPECT_EQ(Read("MESSAGES.DAT").substr(128),
            dat.substr(128 * (base.BlockOf(1) - 1), 3 * 128) +
                dat.substr(128 * (base.BlockOf(2) - 1), 2 * 128));
  EXPECT_EQ(Listing(), (Names{"001.NDX", "002.NDX", "5000.NDX", "MESSAGES.DAT", "PERSONAL.NDX"}));
  EXPECT_EQ(Read("001.NDX"), NdxBytes({2}));
  EXPECT_EQ(Read("002.NDX"), NdxBytes({5}));
  EXPECT_EQ(Read("PERSONAL.NDX"), NdxBytes({5}));
  EXPECT_EQ(Read("5000.NDX"), NdxBytes({2}));
}

TEST_F(HostRepackTest, FullDiskReturns101) {
  if (!MountSmallDisk(64)) GTEST_SKIP() << "no tmpfs (the test needs root)";
  BaseBuilder base;
  base.UserName(kUser);
  for (int i = 0; i < 50; ++i) base.Message({.conference = 1, .date = "03-19-94", .text_blocks = 2});
  ASSERT_EQ(base.WriteTo(t_.fs, work_), kOk);  // 150 blocks: 19,200 bytes
  std::ofstream(work_ + "FILLER") << std::string(36 * 1024, 'f');
  EXPECT_EQ(RepackMessageBase(t_.env, work_, settings_, packet_), kDiskWriteError);
  EXPECT_NE(t_.console.output().find("Error in CloseBuf\n"), std::string::npos);
}


// Every call of the repack failing in turn: a failure is the result, and the
// message file and every index are still there, each whole as it was or as
// the undisturbed repack writes it; a failure passed over changes nothing of
// what the undisturbed repack leaves.
TEST_F(RepackTest, EveryFailedCallIsTheResultAndLeavesNoFileMissing) {
  base_.Message({.conference = 1, .subject = "kept", .date = "03-19-94"})
      .Message({.conference = 1, .subject = "old", .date = "03-01-94"})
      .Message({.conference = 2, .to = kUser, .subject = "for you", .date = "03-18-94"})
      .Message({.conference = 3, .from = kUser, .subject = "by you", .date = "03-17-94"})
      .Message({.conference = 4, .subject = "all old", .date = "03-02-94"});
  const auto files = [&] {
    std::map<std::string, std::string> dir;
    for (const std::string& name : t_.fs.List(kWork)) dir[name] = File(name);
    return dir;
  };
  const auto reset = [&] {
    t_.fs = MemoryFileSystem();
    t_.fs.AddDirectory(kWork);
    ASSERT_EQ(base_.WriteTo(t_.fs, kWork), kOk);
  };
  reset();
  const std::map<std::string, std::string> before = files();
  ASSERT_EQ(RepackMessageBase(t_.env, kWork, settings_, packet_), kOk);
  const std::map<std::string, std::string> after = files();
  ASSERT_EQ(after.count("004.NDX"), 0u) << "a conference that keeps nothing loses its index";

  int failed = 0;
  const int runs = SweepEveryCall(
      t_.fs, reset,
      [&](FileSystem& fs) {
        Env env{fs, t_.clock, t_.console, t_.runner, t_.environment};
        return RepackMessageBase(env, kWork, settings_, packet_);
      },
      [&](FaultyFileSystem& faulty, Status status) {
        SCOPED_TRACE(faulty.struck_at() + " -> " + std::to_string(status.code()));
        const std::map<std::string, std::string> now = files();
        if (status == kOk) {
          for (const auto& [name, data] : after) EXPECT_EQ(now.count(name) ? now.at(name) : "", data) << name;
          return;
        }
        ++failed;
        for (const auto& [name, data] : before) {
          if (name.find(".NDX") == std::string::npos && name != "MESSAGES.DAT") continue;
          const bool gone_after = after.count(name) == 0;
          if (gone_after && now.count(name) == 0) continue;  // emptied and erased
          ASSERT_EQ(now.count(name), 1u) << name << " is missing";
          EXPECT_TRUE(now.at(name) == data || (!gone_after && now.at(name) == after.at(name)))
              << name << " is neither old nor new";
        }
      });
  std::printf("repack fault sweep: %d runs, %d failed\n", runs, failed);
  EXPECT_GT(failed, 0);
}

}  // namespace
}  // namespace tarnway
