#include "listings/bulletin_ageing.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/dates.h"
#include "platform/testing/host_test_env.h"
#include "platform/testing/temp_dir.h"
#include "platform/testing/test_env.h"

namespace tarnway {
namespace {

using Names = std::vector<std::string>;

const std::string kWork = "work/";
const DateTime kNow{1994, 3, 20, 10, 31, 17};

// A stamp `days` days before the clock's today (within March, so that day
// numbers and calendar days agree).
std::uint32_t DaysAgo(int days) { return PackStamp({1994, 3, 20 - days, 8, 0, 0}); }

class BulletinAgeingTest : public ::testing::Test {
 protected:
  // Starts with both prompts and both stampings off, so a test turns on just what it is about. The
  // two purge limits differ, so using one in place of the other changes results: a news file 5
  // days old is past its limit of 2 but would not be past 7.
  BulletinAgeingTest() {
    t_.fs.AddDirectory(kWork);
    t_.clock.Set(kNow);
    settings_.PurgeBulletinDays = 7;
    settings_.PurgeNewsDays = 2;
    settings_.StampBulletins = 'N';
    settings_.StampNews = 'N';
    settings_.PromptDeleteBulletins = 'N';
    settings_.PromptDeleteNews = 'N';
    packet_.NewsFile = "NEWS.TXT";
  }

  void Age() { ASSERT_EQ(AgeBulletinsAndNews(t_.env, settings_, packet_, kWork), kOk); }
  void Stamp() { ASSERT_EQ(StampNewBulletins(t_.env, settings_, packet_, kWork), kOk); }

  TestEnv t_;
  BbsSettings settings_;
  PacketInfo packet_;
};

TEST_F(BulletinAgeingTest, BulletinOfThePurgeDaysAgeIsDeleted) {
  struct Case {
    int days_ago;
    std::int32_t purge_days;
    bool deleted;
  };
  // A file is old when its day plus the purge days is not after today. In days of March, 7 days
  // ago gives 13 + 7 = 20, which is old on the 20th, while 6 days ago gives 14 + 7 = 21, which is
  // not. A limit of -3 makes even today's file old, as 20 - 3 = 17.
  const Case cases[] = {
      {7, 7, true},   // exactly the purge days old
      {6, 7, false},  // one day younger
      {19, 7, true},
      {0, 0, true},   // with 0 days, today's is old
      {-1, 0, false},  // dated tomorrow
      {0, -3, true},
      {19, 2147483647, false},  // the sum does not wrap
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.days_ago) + " days ago, purge " +
                 std::to_string(c.purge_days));
    settings_.PurgeBulletinDays = c.purge_days;
    t_.fs.WriteFile(kWork + "BLT-1.1", "bulletin", DaysAgo(c.days_ago));
    Age();
    EXPECT_EQ(t_.fs.Exists(kWork + "BLT-1.1"), !c.deleted);
  }
}

TEST_F(BulletinAgeingTest, OnlyBltFilesAreBulletins) {
  // The match ignores case and needs no dot, so blt2 counts as a bulletin. BLTNEWS.TXT goes by its
  // first three letters; XBLT-1.1 has them in the wrong place.
  for (const char* name : {"BLT-1.1", "blt2", "BLTNEWS.TXT", "BULLETIN.TXT", "XBLT-1.1"}) {
    t_.fs.WriteFile(kWork + name, "x", DaysAgo(10));
  }
  Age();
  EXPECT_EQ(t_.fs.List(kWork), (Names{"BULLETIN.TXT", "XBLT-1.1"}));
  EXPECT_EQ(t_.console.output(), "Date Testing Bulletins...\n");
}

// The pointer file of a BBS whose id begins with BLT, and the readers' marks
// MultiMail and blueMail name after its packet, only look like bulletins:
// they are neither stamped nor aged.
TEST_F(BulletinAgeingTest, ThePointerFileAndTheReadMarksAreNoBulletins) {
  packet_.BbsId = "BLTNET";
  settings_.StampBulletins = 'C';
  const std::uint32_t old = DaysAgo(10);
  for (const char* name : {"BLT-1.1", "BLTNET.PTR", "bltnet.red", "BLTNET.XTI"}) {
    t_.fs.WriteFile(kWork + name, "x", old);
  }
  Stamp();
  std::uint32_t stamp = 0;
  ASSERT_EQ(t_.fs.GetStamp(kWork + "BLTNET.PTR", &stamp), kOk);
  EXPECT_EQ(stamp, old);
  ASSERT_EQ(t_.fs.GetStamp(kWork + "BLT-1.1", &stamp), kOk);
  EXPECT_EQ(stamp, PackStamp(kNow));
  t_.fs.WriteFile(kWork + "BLT-1.1", "x", old);
  Age();
  EXPECT_EQ(t_.fs.List(kWork), (Names{"BLTNET.PTR", "bltnet.red", "BLTNET.XTI"}));
}

// One question per old bulletin, in directory order, each on its own line;
// keys other than y, Y, n and N are ignored until one of them comes.
TEST_F(BulletinAgeingTest, PromptingAsksForEachOldBulletin) {
  settings_.PromptDeleteBulletins = 'Y';
  t_.fs.WriteFile(kWork + "BLT-1.1", "a", DaysAgo(9));
  t_.fs.WriteFile(kWork + "BLT-2.1", "b", DaysAgo(8));
  t_.fs.WriteFile(kWork + "BLT-3.1", "c", DaysAgo(1));
  t_.fs.WriteFile(kWork + "BLT-4.1", "d", DaysAgo(7));
  // BLT-1.1 skips x, Return and Escape and takes y; BLT-2.1 takes n; BLT-4.1 skips Q and takes Y.
  // BLT-3.1 is too young to be asked about and uses up no key. That makes seven keys, with none
  // left over.
  t_.console.SetKeys("x\r\x1by" "n" "Q" "Y");
  Age();
  EXPECT_EQ(t_.console.output(),
            "Date Testing Bulletins...\n"
            "  Delete BLT-1.1 ? (Y/N)\n"
            "  Delete BLT-2.1 ? (Y/N)\n"
            "  Delete BLT-4.1 ? (Y/N)\n");
  EXPECT_EQ(t_.fs.List(kWork), (Names{"BLT-2.1", "BLT-3.1"}));
  EXPECT_EQ(t_.console.keys_read(), 7u);
}

TEST_F(BulletinAgeingTest, OnlyUpperCaseYAsks) {
  for (char prompt : {'y', 'N', '\0'}) {
    SCOPED_TRACE(std::string("prompt ") + prompt);
    settings_.PromptDeleteBulletins = prompt;
    settings_.PromptDeleteNews = prompt;
    t_.fs.WriteFile(kWork + "BLT-1.1", "a", DaysAgo(9));
    t_.fs.WriteFile(kWork + "NEWS.TXT", "n", DaysAgo(9));
    t_.console.Clear();
    Age();
    EXPECT_EQ(t_.console.output(), "Date Testing Bulletins...\nDate Testing BBS News...\n");
    EXPECT_EQ(t_.fs.List(kWork), Names{});
  }
}

TEST_F(BulletinAgeingTest, NewsFile) {
  struct Case {
    const char* what;
    int days_ago;
    char prompt;
    std::string keys;
    bool asked;
    bool deleted;
  };
  // In the second case a Y is waiting, yet nothing is asked and the file stays: age is tested
  // before the question, and 19 + 2 = 21 is after the 20th. With no key at all the question is
  // still shown, but its result is not Y, so the file is kept.
  const Case cases[] = {
      {"exactly old, no prompt", 2, 'N', "", false, true},
      {"one day younger", 1, 'Y', "Y", false, false},
      {"old, answered Y", 5, 'Y', "y", true, true},
      {"old, answered N", 5, 'Y', "N", true, false},
      {"old, end of input", 5, 'Y', "", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    settings_.PromptDeleteNews = c.prompt;
    // Stored in lower case but named NEWS.TXT by the packet: the file is found all the same, and
    // the question shows the packet's spelling.
    t_.fs.WriteFile(kWork + "news.txt", "news", DaysAgo(c.days_ago));
    t_.console.Clear();
    t_.console.SetKeys(c.keys);
    Age();
    EXPECT_EQ(t_.console.output(),
              std::string("Date Testing Bulletins...\nDate Testing BBS News...\n") +
                  (c.asked ? "  Delete NEWS.TXT ? (Y/N)\n" : ""));
    EXPECT_EQ(t_.fs.Exists(kWork + "NEWS.TXT"), !c.deleted);
  }
}

TEST_F(BulletinAgeingTest, NoNewsFileWritesOnlyTheBulletinLine) {
  for (const char* news : {"NEWS.TXT", ""}) {
    SCOPED_TRACE(news);
    packet_.NewsFile = news;
    t_.console.Clear();
    Age();
    EXPECT_EQ(t_.console.output(), "Date Testing Bulletins...\n");
  }
}

// A news file name from a hostile packet names no file: nothing is asked
// about, stamped or erased through it, not even the file it would reach.
TEST_F(BulletinAgeingTest, UnsafeNewsFileNameNamesNoFile) {
  // Both settings must be C here, or stamping would return before it looks at the news name and
  // the unchanged stamps below would prove nothing.
  settings_.StampBulletins = 'C';
  settings_.StampNews = 'C';
  const std::uint32_t old = DaysAgo(30);
  t_.fs.WriteFile("NEWS.TXT", "outside", old);
  t_.fs.WriteFile(kWork + "OTHER.TXT", "inside", old);
  // Joined to the work directory, the first name would reach the file outside it, and the two with
  // wildcards could match OTHER.TXT.
  for (const char* news : {"../NEWS.TXT", "*.*", "OTHER.T?T", "..", "C:NEWS.TXT"}) {
    SCOPED_TRACE(news);
    packet_.NewsFile = news;
    t_.console.Clear();
    Stamp();
    Age();
    EXPECT_EQ(t_.console.output(), "Date Testing Bulletins...\n");
    EXPECT_TRUE(t_.fs.Exists("NEWS.TXT"));
    EXPECT_TRUE(t_.fs.Exists(kWork + "OTHER.TXT"));
    std::uint32_t stamp = 0;
    ASSERT_EQ(t_.fs.GetStamp(kWork + "OTHER.TXT", &stamp), kOk);
    EXPECT_EQ(stamp, old);
    ASSERT_EQ(t_.fs.GetStamp("NEWS.TXT", &stamp), kOk);
    EXPECT_EQ(stamp, old);
  }
}

// A news file that CONTROL.DAT names like one of the base's own files names
// none: the base's messages, indexes and marks are no news to age.
TEST_F(BulletinAgeingTest, ANewsFileNamedLikeAFileOfTheBaseNamesNoFile) {
  const Names base = {"001.NDX", "CONTROL.DAT", "DEMO.RED", "HEADERS.DAT", "MESSAGES.DAT"};
  for (const std::string& name : base) t_.fs.WriteFile(kWork + name, "x", DaysAgo(30));
  for (const std::string& news : base) {
    SCOPED_TRACE(news);
    packet_.NewsFile = news;
    t_.console.Clear();
    Age();
    EXPECT_EQ(t_.console.output(), "Date Testing Bulletins...\n");
    EXPECT_EQ(t_.fs.List(kWork), base);
  }
}

TEST_F(BulletinAgeingTest, StampingWithTheCurrentDate) {
  struct Case {
    char bulletins;
    char news;
    bool bulletins_stamped;
    bool news_stamped;
  };
  // Only an upper-case C counts. Any other bulletin setting also holds back the news file, since
  // stamping returns before it reads the news setting.
  const Case cases[] = {
      {'C', 'C', true, true},
      {'C', 'N', true, false},
      {'N', 'C', false, false},  // the news file follows the bulletins' setting
      {'c', 'C', false, false},
      {'C', 'c', true, false},
  };
  const std::uint32_t old = DaysAgo(30);
  const std::uint32_t now = PackStamp(kNow);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(1, c.bulletins) + c.news);
    settings_.StampBulletins = c.bulletins;
    settings_.StampNews = c.news;
    // Writing the files again puts the old stamp back before each case.
    for (const char* name : {"BLT-1.1", "BLT2", "NEWS.TXT", "README.TXT"}) {
      t_.fs.WriteFile(kWork + name, "x", old);
    }
    Stamp();
    const auto stamp_of = [&](const char* name) {
      std::uint32_t stamp = 0;
      EXPECT_EQ(t_.fs.GetStamp(kWork + name, &stamp), kOk);
      return stamp;
    };
    EXPECT_EQ(stamp_of("BLT-1.1"), c.bulletins_stamped ? now : old);
    EXPECT_EQ(stamp_of("BLT2"), c.bulletins_stamped ? now : old);
    EXPECT_EQ(stamp_of("NEWS.TXT"), c.news_stamped ? now : old);
    EXPECT_EQ(stamp_of("README.TXT"), old);
  }
  EXPECT_EQ(t_.console.output(), "");
  EXPECT_EQ(FileStampText(now).date, "03-20-1994");
  EXPECT_EQ(FileStampText(now).time, "10:31");
}

// A stamped bulletin counts its age from today; one left unstamped keeps the
// packet's date and goes in the same run that brought it.
TEST_F(BulletinAgeingTest, StampedBulletinSurvivesTheRunThatBroughtIt) {
  // Left as it is, this file is old: 10 + 7 = 17, not after the 20th. Once stamped it counts as 20
  // + 7 = 27 and stays.
  t_.fs.WriteFile(kWork + "BLT-1.1", "x", DaysAgo(10));
  settings_.StampBulletins = 'C';
  Stamp();
  Age();
  EXPECT_TRUE(t_.fs.Exists(kWork + "BLT-1.1"));
  settings_.StampBulletins = 'N';
  // The first half left the file dated today, so it is written again with its old stamp; otherwise
  // it would survive without being stamped.
  t_.fs.WriteFile(kWork + "BLT-1.1", "x", DaysAgo(10));
  Stamp();
  Age();
  EXPECT_FALSE(t_.fs.Exists(kWork + "BLT-1.1"));
}

// A read-only bulletin can be neither stamped nor erased; nothing is reported.
TEST_F(BulletinAgeingTest, ReadOnlyBulletinKeepsItsDateAndStays) {
  settings_.StampBulletins = 'C';
  t_.fs.WriteFile(kWork + "BLT-1.1", "x", DaysAgo(10));
  t_.fs.SetReadOnly(kWork + "BLT-1.1");
  Stamp();
  Age();
  EXPECT_TRUE(t_.fs.Exists(kWork + "BLT-1.1"));
  EXPECT_EQ(t_.console.output(), "Date Testing Bulletins...\n");
}

// --- The same on the host's file system, with modification times set the
// way a test sets them for a whole run (the clock does not date new files).

class HostBulletinTest : public ::testing::Test {
 protected:
  HostBulletinTest() {
    t_.clock.Set(kNow);
    settings_.PurgeBulletinDays = 7;
    settings_.PurgeNewsDays = 2;
    settings_.PromptDeleteBulletins = 'N';
    settings_.PromptDeleteNews = 'N';
    settings_.StampBulletins = 'C';
    settings_.StampNews = 'C';
    packet_.NewsFile = "NEWS.TXT";
  }

  // Creates the file with its modification time at the local date given.
  void MakeFile(const std::string& name, int year, int month, int day) {
    // The unnamed stream is closed at the end of this statement, before utimes runs; text flushed
    // later would move the modification time off the date set.
    std::ofstream(dir_ + name) << "text";
    std::tm local{};
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    // Noon keeps the file well inside its day, and the -1 below lets mktime work out whether
    // daylight saving applies.
    local.tm_hour = 12;
    local.tm_isdst = -1;
    const timeval times[2] = {{std::mktime(&local), 0}, {std::mktime(&local), 0}};
    ASSERT_EQ(utimes((dir_ + name).c_str(), times), 0);
  }

  std::tm ModifiedAt(const std::string& name) {
    struct stat st {};
    EXPECT_EQ(stat((dir_ + name).c_str(), &st), 0);
    std::tm local{};
    localtime_r(&st.st_mtime, &local);
    return local;
  }

  TempDir temp_;
  // Built from temp_, which must therefore be declared first, as members are initialised in
  // declaration order. File names are appended directly, so this has to end in a slash.
  const std::string dir_ = temp_.dir();
  HostTestEnv t_;
  BbsSettings settings_;
  PacketInfo packet_;
};

TEST_F(HostBulletinTest, AgesByModificationTime) {
  MakeFile("BLT-1.1", 1994, 3, 13);  // 7 days old
  MakeFile("blt-2.1", 1994, 3, 14);
  MakeFile("news.txt", 1994, 3, 18);
  ASSERT_EQ(AgeBulletinsAndNews(t_.env, settings_, packet_, dir_), kOk);
  EXPECT_FALSE(std::filesystem::exists(dir_ + "BLT-1.1"));
  EXPECT_TRUE(std::filesystem::exists(dir_ + "blt-2.1"));
  EXPECT_FALSE(std::filesystem::exists(dir_ + "news.txt"));
  EXPECT_EQ(t_.console.output(), "Date Testing Bulletins...\nDate Testing BBS News...\n");
}

TEST_F(HostBulletinTest, StampingSetsTheModificationTime) {
  MakeFile("BLT-1.1", 1993, 1, 2);
  MakeFile("News.Txt", 1993, 1, 2);
  ASSERT_EQ(StampNewBulletins(t_.env, settings_, packet_, dir_), kOk);
  for (const char* name : {"BLT-1.1", "News.Txt"}) {
    SCOPED_TRACE(name);
    const std::tm local = ModifiedAt(name);
    EXPECT_EQ(local.tm_year + 1900, 1994);
    EXPECT_EQ(local.tm_mon + 1, 3);
    EXPECT_EQ(local.tm_mday, 20);
    EXPECT_EQ(local.tm_hour, 10);
    EXPECT_EQ(local.tm_min, 31);
    EXPECT_EQ(local.tm_sec, 16);  // two-second resolution
  }
}

}  // namespace
}  // namespace tarnway
