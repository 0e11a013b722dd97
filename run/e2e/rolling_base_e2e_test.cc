// A rolling base over days: the packets of day 1, day 3 and day 9 of one BBS
// imported one after the other, and after each run what the reader sees in
// the work directory and what is stored beside the packet.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run/e2e/fixtures.h"
#include "run/e2e/sandbox.h"

namespace tarnway::e2e {
namespace {

using Names = std::vector<std::string>;

class RollingBaseE2eTest : public ::testing::Test {
 protected:
  void SetUp() override { box_.WriteSettings(kBbs, RollingSettings()); }

  // Imports the packet of `date` (MM-DD-YYYY) into a fresh work directory,
  // as a reader does, on that day.
  void ImportDay(const std::string& date, const std::string& tag) {
    box_.ClearWork();
    const std::string packet = box_.MakeZipPacket(DayPacket(date, tag), box_.down() + "DEMO.QWK");
    const RunResult run = box_.Run({packet, box_.work()}, NoonOf(date));
    ASSERT_EQ(run.exit_code, 0) << Describe(run);
    EXPECT_EQ(run.err, "");
    EXPECT_FALSE(Exists(packet)) << "DeletePacket Y erases the imported packet";
  }

  std::vector<std::string> Indexed(const std::string& index) {
    return IndexedMessages(box_.work(), index);
  }

  // The stored database holds exactly what the reader sees.
  void ExpectStoredAsSeen() {
    EXPECT_EQ(ZipNames(box_.down() + "DEMO.TWY"), ListDir(box_.work()));
    const std::string stored = box_.MakeDir("stored" + std::to_string(++checks_));
    Unzip(box_.down() + "DEMO.TWY", stored);
    for (const std::string& name : ListDir(box_.work())) {
      EXPECT_EQ(ReadFile(stored + name), ReadFile(box_.work() + name)) << name;
    }
    EXPECT_FALSE(Exists(box_.down() + "DEMO.TWY.NEW"));
  }

  std::string LastRepackDate() { return TextLines(box_.down() + "DEMO.SET")[13]; }

  Sandbox box_;
  int checks_ = 0;
};

TEST_F(RollingBaseE2eTest, BaseGrowsOverDaysAndIsRepackedWhenDue) {
  // Day 1: the first packet of the BBS builds the base, which starts with the
  // notice block the reader skips; the first message is at block 2.
  ImportDay("03-05-2026", "D1");
  EXPECT_EQ(ListDir(box_.work()),
            (Names{"001.NDX", "002.NDX", "5000.NDX", "BLT-D1", "CONTROL.DAT", "MESSAGES.DAT",
                   "NEWS", "PERSONAL.NDX", "TARNWAY.IMP"}));
  const Names control = TextLines(box_.work() + "CONTROL.DAT");
  ASSERT_GE(control.size(), 17u);
  EXPECT_EQ((Names(control.begin() + 10, control.begin() + 17)),
            (Names{"2", "5000", "O_REPLIES", "1", "General", "2", "Chat"}));
  EXPECT_EQ(Indexed("001.NDX"),
            (Names{"D1 for you/SOMEONE/JOHN SMITH/03-05-26", "D1 news/SOMEONE/ALL/03-05-26"}));
  EXPECT_EQ(Indexed("002.NDX"), Names{"D1 by you/JOHN SMITH/ALL/03-05-26"});
  EXPECT_EQ(Indexed("PERSONAL.NDX"), Names{"D1 for you/SOMEONE/JOHN SMITH/03-05-26"});
  EXPECT_EQ(Indexed("5000.NDX"), Names{"D1 by you/JOHN SMITH/ALL/03-05-26"});
  EXPECT_EQ(ReadFile(box_.work() + "MESSAGES.DAT").rfind("Created By Tarnway.", 0), 0u);
  EXPECT_EQ(StoredSubjects(box_.work(), 2), (Names{"D1 news", "D1 for you", "D1 by you"}));
  EXPECT_EQ(LastRepackDate(), "03-05-2026");
  ExpectStoredAsSeen();

  // Day 3: the new messages stand in front of the old ones; conference 002
  // is cut to its one message, while O_REPLIES keeps both of the user's.
  ImportDay("03-07-2026", "D3");
  EXPECT_EQ(Indexed("001.NDX"),
            (Names{"D3 for you/SOMEONE/JOHN SMITH/03-07-26", "D3 news/SOMEONE/ALL/03-07-26",
                   "D1 for you/SOMEONE/JOHN SMITH/03-05-26", "D1 news/SOMEONE/ALL/03-05-26"}));
  EXPECT_EQ(Indexed("002.NDX"), Names{"D3 by you/JOHN SMITH/ALL/03-07-26"});
  EXPECT_EQ(Indexed("PERSONAL.NDX"), (Names{"D3 for you/SOMEONE/JOHN SMITH/03-07-26",
                                            "D1 for you/SOMEONE/JOHN SMITH/03-05-26"}));
  EXPECT_EQ(Indexed("5000.NDX"), (Names{"D3 by you/JOHN SMITH/ALL/03-07-26",
                                        "D1 by you/JOHN SMITH/ALL/03-05-26"}));
  EXPECT_EQ(StoredSubjects(box_.work(), 2),
            (Names{"D1 news", "D1 for you", "D1 by you", "D3 news", "D3 for you", "D3 by you"}));
  // Both bulletins are younger than 5 days; the news file is the newest.
  EXPECT_TRUE(Exists(box_.work() + "BLT-D1"));
  EXPECT_TRUE(Exists(box_.work() + "BLT-D3"));
  EXPECT_EQ(ReadFile(box_.work() + "NEWS"), "News of D3\r\n");
  EXPECT_EQ(LastRepackDate(), "03-05-2026");
  ExpectStoredAsSeen();

  // Day 9: the repack is due (03-05-2026 + 7 days). It drops the day-1
  // messages, 8 days old with 7 purge days, and the day-3 message that
  // conference 002 no longer lists; the bulletins of days 1 and 3 are 5 days
  // old or older and go as well.
  ImportDay("03-13-2026", "D9");
  EXPECT_EQ(ReadFile(box_.work() + "MESSAGES.DAT").rfind("Created By Tarnway.", 0), 0u);
  EXPECT_EQ(Indexed("001.NDX"),
            (Names{"D9 for you/SOMEONE/JOHN SMITH/03-13-26", "D9 news/SOMEONE/ALL/03-13-26",
                   "D3 for you/SOMEONE/JOHN SMITH/03-07-26", "D3 news/SOMEONE/ALL/03-07-26"}));
  EXPECT_EQ(Indexed("002.NDX"), Names{"D9 by you/JOHN SMITH/ALL/03-13-26"});
  EXPECT_EQ(Indexed("PERSONAL.NDX"), (Names{"D9 for you/SOMEONE/JOHN SMITH/03-13-26",
                                            "D3 for you/SOMEONE/JOHN SMITH/03-07-26"}));
  EXPECT_EQ(Indexed("5000.NDX"), Names{"D9 by you/JOHN SMITH/ALL/03-13-26"});
  EXPECT_EQ(StoredSubjects(box_.work(), 2),
            (Names{"D9 for you", "D9 news", "D3 for you", "D3 news", "D9 by you"}));
  EXPECT_EQ(ListDir(box_.work()),
            (Names{"001.NDX", "002.NDX", "5000.NDX", "BLT-D9", "CONTROL.DAT", "MESSAGES.DAT",
                   "NEWS", "PERSONAL.NDX", "TARNWAY.IMP"}));
  EXPECT_EQ(LastRepackDate(), "03-13-2026");
  ExpectStoredAsSeen();
}

}  // namespace
}  // namespace tarnway::e2e
