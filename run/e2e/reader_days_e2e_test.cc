// What the real reader shows of the stored base, day after day: Debian's
// MultiMail, driven in tmux with Tarnway as its unarchiver, opens each day's
// packet (which Tarnway imports) and the stored BBSID.TWY (which it only
// unpacks), with the date set by libfaketime. MultiMail uses the base's
// indexes only when every one of them is sound and names a conference that
// CONTROL.DAT lists; otherwise it files every message of MESSAGES.DAT by its
// header, so that pruned messages come back and O_REPLIES and the personal
// area go empty. The area lists below tell which way it read the base.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "run/e2e/fixtures.h"
#include "run/e2e/multimail.h"
#include "run/e2e/sandbox.h"

namespace tarnway::e2e {
namespace {

using Lines = std::vector<std::string>;

class ReaderDaysE2eTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!MultiMail::Available()) {
      GTEST_SKIP() << "tmux and MultiMail (Debian packages tmux, multimail) are needed";
    }
    mm_ = std::make_unique<MultiMail>(box_);
  }

  // Opens the packet of `date` (MM-DD-YYYY) in the reader on that day, with
  // a fresh work directory as the reader gives, and returns its areas.
  Lines OpenPacket(const PacketBuilder& packet, const std::string& date) {
    const std::string path = box_.MakeZipPacket(packet, box_.down() + "DEMO.QWK");
    return OpenInReader(path, date);
  }
  // Opens the stored base, DEMO.TWY, on `date`.
  Lines OpenStoredBase(const std::string& date) {
    return OpenInReader(box_.down() + "DEMO.TWY", date);
  }
  Lines OpenInReader(const std::string& archive, const std::string& date) {
    if (!mm_->Open(archive, NoonOf(date))) {
      ADD_FAILURE() << "the reader did not list the areas of " << archive << "\n"
                    << mm_->Screen();
      return {};
    }
    Lines areas = AreaTexts(mm_->Areas());
    EXPECT_TRUE(mm_->Quit()) << mm_->Screen();
    return areas;
  }

  // The conference pairs of the stored CONTROL.DAT (lines 12 onward, as
  // many as line 11 counts).
  Lines StoredConferences() {
    const std::string dir = box_.MakeDir("stored" + std::to_string(++unpacked_));
    Unzip(box_.down() + "DEMO.TWY", dir);
    const Lines control = TextLines(dir + "CONTROL.DAT");
    if (control.size() < 11) return {};
    const std::size_t pairs = static_cast<std::size_t>(std::stoi(control[10]) + 1);
    if (control.size() < 11 + 2 * pairs) return {};
    return Lines(control.begin() + 11, control.begin() + 11 + 2 * static_cast<long>(pairs));
  }

  Sandbox box_;
  std::unique_ptr<MultiMail> mm_;
  int unpacked_ = 0;
};

// A day's packet of the BBS DEMO: four messages in General, one of them to
// the user; when `chat`, two in Chat, one of them by the user, and
// otherwise (the BBS has dropped Chat) the user's own message in General.
PacketBuilder Day(const std::string& date, const std::string& tag, bool chat) {
  const std::string short_date = date.substr(0, 6) + date.substr(8, 2);
  PacketBuilder p;
  p.BbsName("Demo BBS")
      .BbsId(kBbs)
      .UserName(kUser)
      .PacketDate(date + ",21:30:45")
      .Conference(1, "General");
  if (chat) p.Conference(2, "Chat");
  for (int i = 1; i <= 3; ++i) {
    p.Message({.conference = 1, .to = "ALL", .from = "SOMEONE",
               .subject = tag + " news " + std::to_string(i), .date = short_date,
               .body = "News"});
  }
  p.Message({.conference = 1, .to = kUser, .from = "SOMEONE", .subject = tag + " for you",
             .date = short_date, .body = "For you"});
  if (chat) {
    p.Message({.conference = 2, .to = "ALL", .from = "SOMEONE", .subject = tag + " chat",
               .date = short_date, .body = "Chat"});
  }
  p.Message({.conference = static_cast<std::uint16_t>(chat ? 2 : 1), .to = "ALL", .from = kUser,
             .subject = tag + " by you", .date = short_date, .body = "By you"});
  return p;
}

TEST_F(ReaderDaysE2eTest, AConferenceTheBbsDropsStaysReadableWithTheIndexes) {
  BbsSettings settings = QuietSettings("03-05-2026", 30);
  // General shows its newest five messages.
  settings.ExtraConfRules = "[001:5:*:*]";
  box_.WriteSettings(kBbs, settings);

  EXPECT_EQ(OpenPacket(Day("03-05-2026", "D1", true), "03-05-2026"),
            (Lines{"REPLY Letters written by you . .", "PERS Letters addressed to you 1 1",
                   "5000 O_REPLIES 1 1", "1 General 4 4", "2 Chat 2 2"}));
  // Day 2: General holds eight messages and lists five.
  EXPECT_EQ(OpenPacket(Day("03-06-2026", "D2", true), "03-06-2026"),
            (Lines{"REPLY Letters written by you . .", "PERS Letters addressed to you 2 2",
                   "5000 O_REPLIES 2 2", "1 General 5 5", "2 Chat 4 4"}));

  // Day 3: the packet no longer lists Chat. Its four stored messages stay
  // listed under the name the stored base gave it, General still shows its
  // newest five, and O_REPLIES and the personal area hold all three days.
  const Lines day3 = {"REPLY Letters written by you . .", "PERS Letters addressed to you 3 3",
                      "5000 O_REPLIES 3 3", "1 General 5 5", "2 Chat 4 4"};
  EXPECT_EQ(OpenPacket(Day("03-07-2026", "D3", false), "03-07-2026"), day3);
  EXPECT_EQ(StoredConferences(),
            (Lines{"5000", "O_REPLIES", "1", "General", "2", "Chat"}));
  // The stored base, opened again, reads the same.
  EXPECT_EQ(OpenStoredBase("03-07-2026"), day3);
}

TEST_F(ReaderDaysE2eTest, ALowerCaseUserNameFillsThePersonalAreaAndOldReplies) {
  // A ViSiON/3 packet gives the user's name in CONTROL.DAT as it was typed
  // at logon, "testuser", while the headers carry it in capitals. A longer
  // name that begins with it is someone else.
  box_.WriteSettings(kBbs, QuietSettings("03-05-2026", 30));
  const auto day = [](const std::string& date, const std::string& tag) {
    const std::string short_date = date.substr(0, 6) + date.substr(8, 2);
    PacketBuilder p;
    p.BbsName("ViSiON BBS")
        .BbsId(kBbs)
        .UserName("testuser")
        .PacketDate(date + ",21:30:45")
        .Conference(1, "General")
        .Message({.conference = 1, .to = "TESTUSER", .from = "SYSOP",
                  .subject = tag + " for you", .date = short_date, .body = "For you"})
        .Message({.conference = 1, .to = "ALL", .from = "TESTUSER", .subject = tag + " by you",
                  .date = short_date, .body = "By you"})
        .Message({.conference = 1, .to = "TESTUSER JR", .from = "SYSOP",
                  .subject = tag + " for another", .date = short_date, .body = "Not for you"});
    return p;
  };

  EXPECT_EQ(OpenPacket(day("03-05-2026", "D1"), "03-05-2026"),
            (Lines{"REPLY Letters written by you . .", "PERS Letters addressed to you 1 1",
                   "5000 O_REPLIES 1 1", "1 General 3 3"}));
  EXPECT_EQ(OpenPacket(day("03-06-2026", "D2"), "03-06-2026"),
            (Lines{"REPLY Letters written by you . .", "PERS Letters addressed to you 2 2",
                   "5000 O_REPLIES 2 2", "1 General 6 6"}));
  const Lines day3 = {"REPLY Letters written by you . .", "PERS Letters addressed to you 3 3",
                      "5000 O_REPLIES 3 3", "1 General 9 9"};
  EXPECT_EQ(OpenPacket(day("03-07-2026", "D3"), "03-07-2026"), day3);
  EXPECT_EQ(OpenStoredBase("03-07-2026"), day3);

  const std::string stored = box_.MakeDir("stored-personal");
  Unzip(box_.down() + "DEMO.TWY", stored);
  EXPECT_EQ(IndexedMessages(stored, "PERSONAL.NDX"),
            (Lines{"D3 for you/SYSOP/TESTUSER/03-07-26", "D2 for you/SYSOP/TESTUSER/03-06-26",
                   "D1 for you/SYSOP/TESTUSER/03-05-26"}));
}

TEST_F(ReaderDaysE2eTest, APacketIndexPointingAtTextBlocksLosesNoMessage) {
  // As a MULTICNF packet has it: two of the three records of 001.NDX point
  // at text blocks. The messages are filed by their headers instead.
  box_.WriteSettings(kBbs, QuietSettings("03-05-2026", 30));
  EXPECT_EQ(OpenPacket(Day("03-05-2026", "D1", true), "03-05-2026"),
            (Lines{"REPLY Letters written by you . .", "PERS Letters addressed to you 1 1",
                   "5000 O_REPLIES 1 1", "1 General 4 4", "2 Chat 2 2"}));

  PacketBuilder p = Day("03-06-2026", "D2", true);
  p.File("001.NDX", NdxBytes({p.BlockOf(0), p.BlockOf(1) + 1, p.BlockOf(3) + 1}));
  const std::string packet = box_.MakeZipPacket(p, box_.down() + "DEMO.QWK");
  RunOptions options;
  options.args = {packet, box_.work()};
  options.date = "2026-03-06 12:00:00";
  const RunResult run = box_.Run(options);
  ASSERT_EQ(run.exit_code, 0) << Describe(run);
  EXPECT_EQ(Count(run.console, "Packet index 001.NDX points at no message; the messages are "
                               "filed by their headers\n"),
            1)
      << run.console;

  EXPECT_EQ(OpenStoredBase("03-06-2026"),
            (Lines{"REPLY Letters written by you . .", "PERS Letters addressed to you 2 2",
                   "5000 O_REPLIES 2 2", "1 General 8 8", "2 Chat 4 4"}));
}

}  // namespace
}  // namespace tarnway::e2e
