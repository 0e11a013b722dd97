// The reader's read marks over days: MultiMail keeps them in the stored base
// (BBSID.TWY), one status byte per message in the order it lists them,
// through Tarnway as its compress command, whether the user opened the
// day's packet or the base itself. Each import and repack changes that
// order; the marks the reader finds afterwards still mark the letters that
// were read, and only those.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "run/e2e/fixtures.h"
#include "run/e2e/multimail.h"
#include "run/e2e/sandbox.h"

namespace tarnway::e2e {
namespace {

using Rows = std::vector<std::string>;

bool Holds(const std::vector<std::string>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

class ReadMarksE2eTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!MultiMail::Available()) {
      GTEST_SKIP() << "tmux and MultiMail (Debian packages tmux, multimail) are needed";
    }
    // A repack is due a week after 03-05; messages older than a week go.
    box_.WriteSettings(kBbs, QuietSettings("03-05-2026", 7));
  }

  // The day's packet (MM-DD-YYYY), opened in the reader, which has Tarnway
  // import it; left at once, so that the stored marks are what the next
  // open of the base finds.
  void ImportInReader(const std::string& date, const std::string& tag, Rows* areas) {
    const std::string packet = box_.MakeZipPacket(DayPacket(date, tag), box_.down() + "DEMO.QWK");
    ASSERT_TRUE(mm_.Open(packet, NoonOf(date))) << mm_.Screen();
    *areas = AreaTexts(mm_.Areas());
    ASSERT_TRUE(mm_.Quit()) << mm_.Screen();
  }

  // The stored base opened in the reader.
  void OpenBase(const std::string& date) {
    ASSERT_TRUE(mm_.Open(box_.down() + "DEMO.TWY", NoonOf(date))) << mm_.Screen();
  }

  // The marks the stored base holds, one byte per letter in the reader's
  // order.
  std::string StoredMarks() {
    const std::string dir = box_.MakeDir("stored" + std::to_string(++checks_));
    Unzip(box_.down() + "DEMO.TWY", dir);
    // Under the name the reader gave it: demo.red.
    return ReadFile(dir + "demo.red");
  }

  Sandbox box_;
  MultiMail mm_{box_};
  int checks_ = 0;
};

TEST_F(ReadMarksE2eTest, LettersReadInTheBaseStayReadAcrossImportsAndARepack) {
  Rows areas;
  ImportInReader("03-05-2026", "D1", &areas);

  // Day 1, in the base: "D1 for you" read in General (the reader marks its
  // copy among the letters to the user as well).
  OpenBase("03-05-2026");
  ASSERT_TRUE(mm_.ReadLetters("General", 1)) << mm_.Screen();
  EXPECT_EQ(AreaTexts(mm_.Areas()),
            (Rows{"REPLY Letters written by you . .", "PERS Letters addressed to you 1 .",
                  "5000 O_REPLIES 1 1", "1 General 2 1", "2 Chat 1 1"}));
  ASSERT_TRUE(mm_.Quit()) << mm_.Screen();

  // Day 3: the new letters come in front of the stored ones in every area;
  // unread are the new ones and the stored unread ones.
  ImportInReader("03-07-2026", "D3", &areas);
  const Rows day3 = {"REPLY Letters written by you . .", "PERS Letters addressed to you 2 1",
                     "5000 O_REPLIES 2 2", "1 General 4 3", "2 Chat 2 2"};
  EXPECT_EQ(areas, day3);
  OpenBase("03-07-2026");
  EXPECT_EQ(AreaTexts(mm_.Areas()), day3);
  // "D1 news" and "D3 for you" read in General, "D1 by you" in Chat.
  ASSERT_TRUE(mm_.ReadLetters("General", 2)) << mm_.Screen();
  ASSERT_TRUE(mm_.ReadLetters("Chat", 1)) << mm_.Screen();
  EXPECT_EQ(AreaTexts(mm_.Areas()),
            (Rows{"REPLY Letters written by you . .", "PERS Letters addressed to you 2 .",
                  "5000 O_REPLIES 2 2", "1 General 4 1", "2 Chat 2 1"}));
  ASSERT_TRUE(mm_.Quit()) << mm_.Screen();

  // Day 9: the import, then the repack, which drops the day-1 letters (past
  // their week) and moves every other one. Still read: "D3 for you", in
  // General and among the letters to the user; unread: the new ones and
  // "D3 news" and "D3 by you".
  ImportInReader("03-13-2026", "D9", &areas);
  EXPECT_EQ(box_.ReadSettings(kBbs).LastRepackDay, DayNumber("03-13-2026"));
  const Rows day9 = {"REPLY Letters written by you . .", "PERS Letters addressed to you 2 1",
                     "5000 O_REPLIES 2 2", "1 General 4 3", "2 Chat 2 2"};
  EXPECT_EQ(areas, day9);
  // PERSONAL [D9 for you, D3 for you], 5000 [D9 by you, D3 by you],
  // 1 [D9 for you, D9 news, D3 for you, D3 news], 2 [D9 by you, D3 by you]:
  // each stored letter with the byte the reader wrote for it.
  EXPECT_EQ(StoredMarks(), std::string("\0\x09\0\0\0\0\x01\0\0\0", 10));
  OpenBase("03-13-2026");
  EXPECT_EQ(AreaTexts(mm_.Areas()), day9);
  ASSERT_TRUE(mm_.Quit()) << mm_.Screen();
}

// The daily flow: each day's packet, downloaded over the last one, is
// opened, a letter read, the reader left; the packet is then deleted or
// kept marked, as the settings say.
TEST_F(ReadMarksE2eTest, LettersReadInTheDaysPacketStayReadInTheNextDaysPacket) {
  for (const char disposal : {'N', 'Y'}) {
    SCOPED_TRACE(std::string("[18] ") + disposal);
    Sandbox box;
    MultiMail mm(box);
    BbsSettings settings = QuietSettings("03-05-2026", 30);
    settings.DeletePacket = disposal;
    box.WriteSettings(kBbs, settings);
    const std::string packet = box.down() + "DEMO.QWK";
    const auto open_day = [&](const std::string& date, const std::string& tag) {
      box.MakeZipPacket(DayPacket(date, tag), packet);
      EXPECT_TRUE(mm.Open(packet, NoonOf(date))) << mm.Screen();
    };
    // Whatever archive lies beside the packets opens as a packet or a base:
    // none holds nothing but a reader's marks.
    const auto every_archive_opens = [&] {
      for (const std::string& name : ListDir(box.down())) {
        if (!name.ends_with(".QWK") && !name.ends_with(".TWY")) continue;
        const std::vector<std::string> names = ZipNames(box.down() + name);
        EXPECT_TRUE(Holds(names, "CONTROL.DAT") && Holds(names, "MESSAGES.DAT")) << name;
        EXPECT_FALSE(Holds(names, "DEMO.RED") && name.ends_with(".QWK")) << name;
      }
      EXPECT_EQ(Exists(packet), disposal != 'Y');
    };

    open_day("03-05-2026", "D1");
    ASSERT_TRUE(mm.ReadLetters("General", 1)) << mm.Screen();
    EXPECT_EQ(AreaTexts(mm.Areas()),
              (Rows{"REPLY Letters written by you . .", "PERS Letters addressed to you 1 .",
                    "5000 O_REPLIES 1 1", "1 General 2 1", "2 Chat 1 1"}));
    ASSERT_TRUE(mm.Quit()) << mm.Screen();
    every_archive_opens();

    // Day 2: the letter read yesterday (here and among the letters to the
    // user) is still read, today's are new.
    open_day("03-06-2026", "D2");
    EXPECT_EQ(AreaTexts(mm.Areas()),
              (Rows{"REPLY Letters written by you . .", "PERS Letters addressed to you 2 1",
                    "5000 O_REPLIES 2 2", "1 General 4 3", "2 Chat 2 2"}));
    ASSERT_TRUE(mm.ReadLetters("Chat", 1)) << mm.Screen();
    ASSERT_TRUE(mm.Quit()) << mm.Screen();
    every_archive_opens();

    open_day("03-07-2026", "D3");
    const Rows day3 = {"REPLY Letters written by you . .", "PERS Letters addressed to you 3 2",
                       "5000 O_REPLIES 3 3", "1 General 6 5", "2 Chat 3 2"};
    EXPECT_EQ(AreaTexts(mm.Areas()), day3);
    ASSERT_TRUE(mm.Quit()) << mm.Screen();
    every_archive_opens();
    // The stored base, opened itself, shows the same.
    ASSERT_TRUE(mm.Open(box.down() + "DEMO.TWY", NoonOf("03-07-2026"))) << mm.Screen();
    EXPECT_EQ(AreaTexts(mm.Areas()), day3);
    ASSERT_TRUE(mm.Quit()) << mm.Screen();
    every_archive_opens();
  }
}

}  // namespace
}  // namespace tarnway::e2e
