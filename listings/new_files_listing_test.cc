#include "listings/new_files_listing.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <initializer_list>
#include <string>

#include "platform/testing/fault_sweep.h"
#include "platform/testing/test_env.h"

namespace tarnway {
namespace {

const std::string kWork = "work/";
const std::string kStored = kWork + "NEWFILES.DAT";
const std::string kPacket = kWork + "NEWFILES.TMP";
const std::string kMerged = kWork + "NEWFILES.TM2";

// Lines joined with CR LF, each one ended by it.
std::string Lines(std::initializer_list<std::string> lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

// An entry line as BBSes write them: the name in columns 1-12, the size in
// 14-22, the date MM-DD-YY in 24-31, then the description.
std::string Entry(const std::string& name, const std::string& date,
                  const std::string& description = "A file") {
  char line[300];
  std::snprintf(line, sizeof line, "%-12s %9d %s  %s", name.c_str(), 12345, date.c_str(),
                description.c_str());
  return line;
}

const std::string kHeader = Lines({"NEW FILE LISTING - CREATED BY TARNWAY", "",
                                   "LAST UPDATED: 03-20-1994", "", ""});

class NewFilesListingTest : public ::testing::Test {
 protected:
  NewFilesListingTest() {
    t_.fs.AddDirectory(kWork);
    t_.clock.Set({1994, 3, 20, 10, 30, 0});
    settings_.FileDescMode = 'C';
    settings_.PurgeFileDescDays = 7;
  }

  void Update() { ASSERT_EQ(Updated(), kOk); }
  Status Updated() { return UpdateNewFilesListing(t_.env, settings_, kWork); }

  TestEnv t_;
  BbsSettings settings_;
};

TEST_F(NewFilesListingTest, ReplaceModeTouchesNothing) {
  for (char mode : {'R', 'c', '\0'}) {
    SCOPED_TRACE(std::string("mode ") + mode);
    settings_.FileDescMode = mode;
    t_.fs.WriteFile(kPacket, Lines({Entry("NEW.ZIP", "03-19-94")}));
    t_.fs.WriteFile(kStored, Lines({Entry("OLD.ZIP", "03-18-94")}));
    Update();
    EXPECT_EQ(t_.fs.ReadFile(kPacket), Lines({Entry("NEW.ZIP", "03-19-94")}));
    EXPECT_EQ(t_.fs.ReadFile(kStored), Lines({Entry("OLD.ZIP", "03-18-94")}));
    EXPECT_FALSE(t_.fs.Exists(kMerged));
    EXPECT_EQ(t_.console.output(), "");
  }
}

TEST_F(NewFilesListingTest, NeitherListingWritesNothing) {
  Update();
  EXPECT_EQ(t_.console.output(), "");
  EXPECT_EQ(t_.fs.List(kWork).size(), 0u);
}

TEST_F(NewFilesListingTest, FirstRunDropsTheBbsHeadingAndWritesTheHeader) {
  t_.fs.WriteFile(kPacket, Lines({"  New files on The Tarn BBS", "  ==========================",
                                  "", Entry("ONE.ZIP", "03-19-94", "First file"),
                                  "                         | its second line",
                                  Entry("TWO.ARJ", "03-18-94", "Second file")}));
  Update();
  EXPECT_EQ(t_.console.output(), "Updating New File(s) Listing...\n");
  EXPECT_EQ(t_.fs.ReadFile(kStored),
            kHeader + Lines({Entry("ONE.ZIP", "03-19-94", "First file"),
                             "                         | its second line",
                             Entry("TWO.ARJ", "03-18-94", "Second file")}));
  EXPECT_FALSE(t_.fs.Exists(kPacket));
  EXPECT_FALSE(t_.fs.Exists(kMerged));
}

TEST_F(NewFilesListingTest, OnlyTheStoredListingIsRewrittenUnderANewHeader) {
  t_.fs.WriteFile(kStored, Lines({"NEW FILE LISTING - CREATED BY TARNWAY", "",
                                  "LAST UPDATED: 03-15-1994", "", "",
                                  Entry("KEEP.ZIP", "03-16-94"), Entry("GONE.ZIP", "03-01-94")}));
  Update();
  EXPECT_EQ(t_.fs.ReadFile(kStored), kHeader + Lines({Entry("KEEP.ZIP", "03-16-94")}));
}

// The packet's listing comes first; a file it names is not listed again
// from the stored one, and a file named twice in one listing keeps its
// first entry within the window.
TEST_F(NewFilesListingTest, EachFileIsListedOnceThePacketsEntryFirst) {
  t_.fs.WriteFile(kPacket, Lines({Entry("BOTH.ZIP", "03-19-94", "packet's copy"),
                                  Entry("TWICE.ZIP", "03-10-94", "expired, blocks nothing"),
                                  Entry("TWICE.ZIP", "03-18-94", "first in window"),
                                  Entry("TWICE.ZIP", "03-17-94", "second in window")}));
  t_.fs.WriteFile(kStored, Lines({Entry("BOTH.ZIP", "03-16-94", "stored copy"),
                                  Entry("both.zip", "03-16-94", "other case, other file"),
                                  Entry("STORED.ZIP", "03-15-94")}));
  Update();
  EXPECT_EQ(t_.fs.ReadFile(kStored),
            kHeader + Lines({Entry("BOTH.ZIP", "03-19-94", "packet's copy"),
                             Entry("TWICE.ZIP", "03-18-94", "first in window"),
                             Entry("both.zip", "03-16-94", "other case, other file"),
                             Entry("STORED.ZIP", "03-15-94")}));
}

TEST_F(NewFilesListingTest, DateWindow) {
  struct Case {
    std::string date;
    std::int32_t purge_days;
    bool kept;
  };
  const Case cases[] = {
      {"03-13-94", 7, false},  // exactly the purge days old
      {"03-14-94", 7, true},   // one day younger
      {"03-20-94", 7, true},   // today
      {"03-21-94", 7, false},  // tomorrow: in the future
      {"03-15-89", 7, false},  // 2089
      {"01-05-02", 7, false},  // 2002, in the future
      {"12-25-93", 100, true},  // 1993
      {"03-20-94", 0, false},  // no days at all
      {"03-19-94", -1, false},
      {"03-19-94", 2147483647, true},  // the sum does not wrap
      {"  -  -  ", 7, false},  // reads as year 0
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.date + " with " + std::to_string(c.purge_days) + " days");
    settings_.PurgeFileDescDays = c.purge_days;
    t_.fs.WriteFile(kPacket, Lines({Entry("FILE.ZIP", c.date)}));
    t_.fs.Remove(kStored).IgnoreError();
    Update();
    EXPECT_EQ(t_.fs.ReadFile(kStored),
              kHeader + (c.kept ? Lines({Entry("FILE.ZIP", c.date)}) : ""));
  }
}

TEST_F(NewFilesListingTest, ContinuationAndBlankLinesTravelWithTheirEntry) {
  t_.fs.WriteFile(kPacket, Lines({Entry("OLD.ZIP", "03-01-94"), "   old description", "",
                                  Entry("NEW.ZIP", "03-19-94"), "   new description", "",
                                  Entry("OLD2.ZIP", "02-01-94"), "", ""}));
  Update();
  EXPECT_EQ(t_.fs.ReadFile(kStored),
            kHeader + Lines({Entry("NEW.ZIP", "03-19-94"), "   new description", ""}));
}

// Lines that only look like entries: too short, or without the two dashes.
TEST_F(NewFilesListingTest, OnlyLinesOfThirtyOneCharactersWithTheDashesAreEntries) {
  const std::string short_line = Entry("SHORT.ZIP", "03-19-94").substr(0, 30);
  const std::string slashes = Entry("SLASH.ZIP", "03/19/94");
  t_.fs.WriteFile(kPacket, Lines({short_line, Entry("REAL.ZIP", "03-19-94"), short_line,
                                  slashes}));
  Update();
  EXPECT_EQ(t_.fs.ReadFile(kStored),
            kHeader + Lines({Entry("REAL.ZIP", "03-19-94"), short_line, slashes}));
}

// A packet listing ending in a lone entry line without a line end: the stored
// listing's header that follows it on disk is never taken into that entry.
TEST_F(NewFilesListingTest, StoredHeaderNeverAppearsWhereverThePacketListingEnds) {
  t_.fs.WriteFile(kPacket, Entry("LAST.ZIP", "03-19-94"));
  t_.fs.WriteFile(kStored, Lines({"NEW FILE LISTING - CREATED BY TARNWAY", "",
                                  "LAST UPDATED: 03-15-1994", "", "",
                                  Entry("STORED.ZIP", "03-18-94"), "   more"}));
  Update();
  EXPECT_EQ(t_.fs.ReadFile(kStored),
            kHeader + Lines({Entry("LAST.ZIP", "03-19-94"), Entry("STORED.ZIP", "03-18-94"),
                             "   more"}));
}

TEST_F(NewFilesListingTest, CtrlZEndsAListingAndLongLinesAreCut) {
  const std::string long_entry = Entry("LONG.ZIP", "03-19-94", std::string(300, 'x'));
  t_.fs.WriteFile(kPacket, Lines({long_entry, "   continued"}) + "\x1A" +
                               Lines({Entry("AFTER.ZIP", "03-19-94")}));
  t_.fs.WriteFile(kStored, "\n" + Entry("LF.ZIP", "03-19-94") + "\n  lf only\n");
  Update();
  EXPECT_EQ(t_.fs.ReadFile(kStored),
            kHeader + Lines({long_entry.substr(0, 255), "   continued",
                             Entry("LF.ZIP", "03-19-94"), "  lf only"}));
}

// Once 2,000 names are recorded, later entries in the window are all kept:
// a recorded name is still found, a new one is no longer recorded.
TEST_F(NewFilesListingTest, NameListHoldsTwoThousandNames) {
  std::string packet;
  std::string expected;
  for (int i = 0; i < 2000; ++i) {
    const std::string line = Entry("F" + std::to_string(i) + ".ZIP", "03-19-94");
    packet += line + "\r\n";
    expected += line + "\r\n";
  }
  packet += Lines({Entry("F0.ZIP", "03-19-94", "recorded: dropped"),
                   Entry("EXTRA.ZIP", "03-19-94", "not recorded"),
                   Entry("EXTRA.ZIP", "03-18-94", "kept again")});
  expected += Lines({Entry("EXTRA.ZIP", "03-19-94", "not recorded"),
                     Entry("EXTRA.ZIP", "03-18-94", "kept again")});
  t_.fs.WriteFile(kPacket, packet);
  t_.fs.WriteFile(kStored, Lines({Entry("F1999.ZIP", "03-19-94", "stored: dropped"),
                                  Entry("EXTRA.ZIP", "03-19-94", "stored: kept")}));
  Update();
  EXPECT_EQ(t_.fs.ReadFile(kStored),
            kHeader + expected + Lines({Entry("EXTRA.ZIP", "03-19-94", "stored: kept")}));
}

// Names are recorded cut to 12 characters, and looked for the same way.
TEST_F(NewFilesListingTest, NamesLongerThanTwelveCompareByTheirFirstTwelve) {
  t_.fs.WriteFile(kPacket, Lines({"ABCDEFGHIJKLMN.ZIP 123 03-19-94  long name",
                                  "ABCDEFGHIJKLxx.ZIP 123 03-19-94  same first 12"}));
  Update();
  EXPECT_EQ(t_.fs.ReadFile(kStored),
            kHeader + Lines({"ABCDEFGHIJKLMN.ZIP 123 03-19-94  long name"}));
}

TEST_F(NewFilesListingTest, ListingsAreStreamed) {
  std::string packet;
  for (int i = 0; i < 20000; ++i) packet += Entry("F" + std::to_string(i % 500), "03-19-94") + "\r\n";
  t_.fs.WriteFile(kPacket, packet);
  Update();
  const auto& reads = t_.recorded.calls(kPacket).asked;
  EXPECT_GT(reads.size(), 10u);
  for (std::size_t n : reads) EXPECT_LE(n, 8192u);
  for (std::size_t n : t_.recorded.calls(kStored).writes) EXPECT_LE(n, 2 * 8192u);
}

TEST_F(NewFilesListingTest, MergedFileThatCannotBeCreatedFailsTheUpdate) {
  t_.fs.WriteFile(kPacket, Lines({Entry("NEW.ZIP", "03-19-94")}));
  t_.fs.WriteFile(kMerged, "");
  t_.fs.SetReadOnly(kMerged);
  EXPECT_EQ(Updated(), kAccessDenied);
  EXPECT_EQ(t_.console.diagnostics(), "") << "the run, not the stage, reports it";
  EXPECT_TRUE(t_.fs.Exists(kPacket));
}

TEST_F(NewFilesListingTest, HeaderThatCannotBeWrittenFailsTheUpdate) {
  t_.fs.WriteFile(kPacket, Lines({Entry("NEW.ZIP", "03-19-94")}));
  t_.fs.FailWritesAfter(0);
  EXPECT_EQ(Updated(), kDiskWriteError);
}

// A merge that cannot be written whole (a full disk) erases and renames
// nothing: both listings stay, the unfinished NEWFILES.TM2 is left behind.
TEST_F(NewFilesListingTest, FullDiskLeavesBothListings) {
  const std::string packet = Lines({Entry("NEW.ZIP", "03-19-94")});
  const std::string stored = Lines({Entry("OLD.ZIP", "03-18-94")});
  t_.fs.WriteFile(kPacket, packet);
  t_.fs.WriteFile(kStored, stored);
  t_.fs.FailWritesAfter(1);  // the header's write succeeds, the entries' fails
  // The update fails: going on, the restore would put the packet's listing
  // over the stored one.
  EXPECT_EQ(Updated(), kDiskWriteError);
  EXPECT_EQ(t_.fs.ReadFile(kPacket), packet);
  EXPECT_EQ(t_.fs.ReadFile(kStored), stored);
  EXPECT_EQ(t_.fs.ReadFile(kMerged), kHeader);
}

// A file system that refuses to open one name, so that a listing which
// exists cannot be read.
class RefusingFileSystem : public MemoryFileSystem {
 public:
  std::string refused;
  Status Open(const std::string& name, OpenMode mode, std::unique_ptr<File>* file) override {
    if (name == refused) return kAccessDenied;
    return MemoryFileSystem::Open(name, mode, file);
  }
};

TEST(NewFilesListingFailure, ListingThatCannotBeOpenedFailsTheUpdate) {
  RefusingFileSystem fs;
  fs.AddDirectory(kWork);
  FakeClock clock({1994, 3, 20, 10, 30, 0});
  FakeConsole console;
  RecordingRunner runner;
  FakeEnvironment environment;
  Env env{fs, clock, console, runner, environment};
  BbsSettings settings;
  settings.FileDescMode = 'C';
  settings.PurgeFileDescDays = 7;
  const std::string packet = Lines({Entry("NEW.ZIP", "03-19-94")});
  const std::string stored = Lines({Entry("OLD.ZIP", "03-18-94")});
  for (const std::string& refused : {kPacket, kStored}) {
    SCOPED_TRACE(refused);
    fs.refused = refused;
    fs.WriteFile(kPacket, packet);
    fs.WriteFile(kStored, stored);
    EXPECT_EQ(UpdateNewFilesListing(env, settings, kWork), kAccessDenied);
    EXPECT_EQ(fs.ReadFile(kPacket), packet);
    EXPECT_EQ(fs.ReadFile(kStored), stored);
    EXPECT_TRUE(fs.Exists(kMerged));
  }
}


// Every call of the merge failing in turn: the stored listing is the old one
// or the merged one, never missing, and the packet's is still there until
// the merged one has replaced the stored one; any failure fails the update.
TEST_F(NewFilesListingTest, EveryFailedCallFailsTheUpdateWithTheStoredListingWhole) {
  const std::string packet = Lines({Entry("NEW.ZIP", "03-19-94"), "  a new file"});
  const std::string stored = Lines({Entry("OLD.ZIP", "03-18-94"), Entry("NEW.ZIP", "03-17-94")});
  const auto reset = [&] {
    t_.fs = MemoryFileSystem();
    t_.fs.AddDirectory(kWork);
    t_.fs.WriteFile(kPacket, packet);
    t_.fs.WriteFile(kStored, stored);
  };
  reset();
  Update();
  const std::string merged = t_.fs.ReadFile(kStored);
  ASSERT_NE(merged, stored);
  int failed = 0;
  const int runs = SweepEveryCall(
      t_.fs, reset,
      [&](FileSystem& fs) {
        Env env{fs, t_.clock, t_.console, t_.runner, t_.environment};
        return UpdateNewFilesListing(env, settings_, kWork);
      },
      [&](FaultyFileSystem& faulty, Status status) {
        SCOPED_TRACE(faulty.struck_at() + " -> " + std::to_string(status.code()));
        ASSERT_TRUE(t_.fs.Exists(kStored));
        const std::string now = t_.fs.ReadFile(kStored);
        if (status == kOk) {
          EXPECT_EQ(now, merged);
          EXPECT_FALSE(t_.fs.Exists(kPacket));
          return;
        }
        ++failed;
        EXPECT_TRUE(now == stored || now == merged);
        if (now == stored) {
          EXPECT_EQ(t_.fs.ReadFile(kPacket), packet);
        }
      });
  std::printf("new-files listing fault sweep: %d runs, %d failed\n", runs, failed);
  EXPECT_GT(failed, 0);
}

}  // namespace
}  // namespace tarnway
