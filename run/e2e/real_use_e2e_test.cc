// What real use met and lost while every run ended with 0: a packet of
// other BBS software, settings typed by hand, a conference larger than its
// limit, ages across month and year ends, a BBS id padded with blanks, a
// conference numbered like the old-replies conference. Each
// is a few days of whole runs of the binary, checked by what the base then
// holds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "run/e2e/door_packets.h"
#include "run/e2e/fixtures.h"
#include "run/e2e/sandbox.h"

namespace tarnway::e2e {
namespace {

using Names = std::vector<std::string>;

// Imports `packet` into a fresh work directory on noon of `date`
// (MM-DD-YYYY), as `name` in the packet directory; the run must succeed.
RunResult Import(Sandbox& box, const PacketBuilder& packet, const std::string& date,
                 const std::string& name = "DEMO.QWK") {
  box.ClearWork();
  const std::string path = box.MakeZipPacket(packet, box.down() + name);
  RunResult run = box.Run({path, box.work()}, NoonOf(date));
  EXPECT_EQ(run.exit_code, 0) << Describe(run);
  return run;
}

// The settings file of `bbs` with the value line of entry `entry` (1-based)
// as `text`, as a user's editor leaves it.
void EditSetting(Sandbox& box, const std::string& bbs, int entry, const std::string& text) {
  Names lines = TextLines(box.down() + bbs + ".SET");
  lines.at(static_cast<std::size_t>(2 * entry - 1)) = text;
  std::string file;
  for (const std::string& line : lines) file += line + "\r\n";
  WriteFile(box.down() + bbs + ".SET", file);
}

std::string SettingLine(Sandbox& box, const std::string& bbs, int entry) {
  return TextLines(box.down() + bbs + ".SET").at(static_cast<std::size_t>(2 * entry - 1));
}

// The subjects an index lists, in its order.
Names Subjects(Sandbox& box, const std::string& index) {
  Names subjects;
  for (const std::string& line : IndexedMessages(box.work(), index)) {
    subjects.push_back(line.substr(0, line.find('/')));
  }
  return subjects;
}

// PCBoard dates CONTROL.DAT with a two-digit year. Cut as a four-digit one,
// it stamped "04-08-,1" into every header, and the next repack purged them.
TEST(RealUseE2eTest, APacketDateWithATwoDigitYearIsThatYear) {
  Sandbox box;
  box.WriteSettings("PCB", QuietSettings("04-05-2024", 7));
  Import(box, PcboardPacket("04-08-2024", "P1"), "04-08-2024", "PCB.QWK");
  EXPECT_EQ(IndexedMessages(box.work(), "001.NDX"),
            (Names{"P1 by you/JOHN SMITH/ALL/04-08-24", "P1 general/SOMEONE/ALL/04-08-24"}));

  // The repack is due on 04-12-2024: four days old, the messages stay.
  Import(box, PcboardPacket("04-12-2024", "P2"), "04-12-2024", "PCB.QWK");
  EXPECT_EQ(SettingLine(box, "PCB", 7), "04-12-2024") << "repacked";
  EXPECT_EQ(IndexedMessages(box.work(), "001.NDX"),
            (Names{"P2 by you/JOHN SMITH/ALL/04-12-24", "P2 general/SOMEONE/ALL/04-12-24",
                   "P1 by you/JOHN SMITH/ALL/04-08-24", "P1 general/SOMEONE/ALL/04-08-24"}));
  EXPECT_EQ(IndexedMessages(box.work(), "PERSONAL.NDX"),
            (Names{"P2 for you/SYSOP/JOHN SMITH/04-12-24", "P1 for you/SYSOP/JOHN SMITH/04-08-24"}));
}

// A number typed by hand that was no plain number read as 0: on the next
// repack day every message went, the packet just imported with them, and
// [9] "abc" emptied every index.
TEST(RealUseE2eTest, ASettingsNumberThatIsNoNumberPurgesAndCutsNothing) {
  const struct {
    int entry;
    const char* text;
    const char* taken;
  } cases[] = {
      {1, "7 days", "7"}, {1, "seven", "7"},       {1, "1O", "7"},    {1, "7.5", "7"},
      {1, "", "7"},       {1, "99999999999", "7"}, {9, "abc", "200"}, {9, "-5", "200"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.entry) + ": \"" + c.text + "\"");
    Sandbox box;
    box.WriteSettings(kBbs, QuietSettings("03-03-2026", 7));
    EditSetting(box, kBbs, c.entry, c.text);
    const RunResult day1 = Import(box, DayPacket("03-05-2026", "D1"), "03-05-2026");
    // The repack is due on 03-10-2026; the messages of 03-05 are 5 days old.
    const RunResult day2 = Import(box, DayPacket("03-10-2026", "D2"), "03-10-2026");
    EXPECT_EQ(SettingLine(box, kBbs, 7), "03-10-2026") << "repacked";
    EXPECT_EQ(Subjects(box, "001.NDX"), (Names{"D2 for you", "D2 news", "D1 for you", "D1 news"}));
    EXPECT_EQ(Subjects(box, "5000.NDX"), (Names{"D2 by you", "D1 by you"}));
    // Said once a run, naming the file, the entry and the value taken.
    const std::string note = "tarnway: " + box.down() + "DEMO.SET, entry [" +
                             std::to_string(c.entry) + "]: \"" + c.text + "\" ";
    EXPECT_EQ(Count(day1.err, note), 1) << day1.err;
    EXPECT_NE(day1.err.find("its default " + std::string(c.taken) + " is taken"),
              std::string::npos);
    // Each run says it while the file holds the text; the repack wrote the
    // value in use back, which the next run reads without a word.
    EXPECT_EQ(Count(day2.err, note), 1) << day2.err;
    EXPECT_EQ(SettingLine(box, kBbs, c.entry), c.taken);
    const RunResult day3 = Import(box, DayPacket("03-11-2026", "D3"), "03-11-2026");
    EXPECT_EQ(day3.err, "");
  }
}

// "n299" and so on: `tag` and three digits.
std::string Numbered(const std::string& tag, int i) {
  char subject[16];
  std::snprintf(subject, sizeof subject, "%s%03d", tag.c_str(), i);
  return subject;
}

// Subjects from `tag` + `from` down to `tag` + `to`: newest first.
Names Newest(const std::string& tag, int from, int to) {
  Names out;
  for (int i = from; i >= to; --i) out.push_back(Numbered(tag, i));
  return out;
}

Names Join(const std::vector<Names>& parts) {
  Names out;
  for (const Names& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

// A conference that got more new messages than its limit kept the oldest
// of them, and once an index was full each import cut the newest end of
// the oldest import still listed.
TEST(RealUseE2eTest, ALimitKeepsTheNewestMessagesOfItsConference) {
  Sandbox box;
  BbsSettings settings = QuietSettings("03-04-2026", 7);
  settings.ExtraConfRules = "[PERSONAL:5:*:*]";
  box.WriteSettings(kBbs, settings);
  // The day's packet and `count` messages in conference 3, every tenth to
  // the user.
  const auto packet = [](const std::string& date, const std::string& tag, int count) {
    PacketBuilder p = DayPacket(date, tag);
    for (int i = 0; i < count; ++i) {
      p.Message({.conference = 3, .to = i % 10 == 0 ? kUser : "ALL", .subject = Numbered(tag, i),
                 .date = date.substr(0, 6) + date.substr(8, 2)});
    }
    return p;
  };

  // One packet larger than the limit of 200: its newest 200.
  Import(box, packet("03-05-2026", "n", 300), "03-05-2026");
  EXPECT_EQ(Subjects(box, "003.NDX"), Newest("n", 299, 100));
  EXPECT_EQ(Subjects(box, "PERSONAL.NDX"), (Names{"n290", "n280", "n270", "n260", "n250"}));
  // The next import cuts inside the first one, at its oldest end.
  Import(box, packet("03-06-2026", "m", 50), "03-06-2026");
  EXPECT_EQ(Subjects(box, "003.NDX"), Join({Newest("m", 49, 0), Newest("n", 299, 150)}));
  EXPECT_EQ(Subjects(box, "PERSONAL.NDX"), (Names{"m040", "m030", "m020", "m010", "m000"}));
  // A repack day keeps the order, and the letters to the user their newest
  // five.
  Import(box, packet("03-11-2026", "o", 1), "03-11-2026");
  EXPECT_EQ(SettingLine(box, kBbs, 7), "03-11-2026") << "repacked";
  EXPECT_EQ(Subjects(box, "003.NDX"), Join({Newest("o", 0, 0), Newest("m", 49, 0), Newest("n", 299, 151)}));
  EXPECT_EQ(Subjects(box, "PERSONAL.NDX"),
            (Names{"o000", "o for you", "m040", "m030", "m020"}));
}

// Day numbers were no calendar count: 02-27 was five days before 03-01,
// 01-31 and 02-01 the same day, 12-31 a day after 01-01.
TEST(RealUseE2eTest, AgesAndTheRepackIntervalAreCalendarDays) {
  const struct {
    const char* dated;  // the message's header, MM-DD-YY
    const char* today;
    int purge_days;
    bool kept;
  } cases[] = {
      {"02-27-25", "03-01-2025", 3, true},  {"02-26-25", "03-01-2025", 3, false},
      {"12-31-24", "01-01-2025", 2, true},  {"12-31-24", "01-01-2025", 1, false},
      {"01-31-25", "02-01-2025", 1, false}, {"02-29-24", "03-01-2024", 2, true},
      {"02-28-24", "03-01-2024", 2, false}, {"03-01-23", "03-01-2024", 365, false},
      {"03-01-23", "03-01-2024", 366, false}, {"03-02-23", "03-01-2024", 366, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.dated) + " on " + c.today + ", " + std::to_string(c.purge_days));
    Sandbox box;
    BbsSettings settings = QuietSettings(c.today, 0);  // a repack every run
    settings.PurgeMsgDays = c.purge_days;
    settings.StampNewMsgs = 'N';
    box.WriteSettings(kBbs, settings);
    PacketBuilder p = DayPacket(c.today, "D");
    p.Message({.conference = 1, .subject = "aged", .date = c.dated});
    Import(box, p, c.today);
    const Names general = Subjects(box, "001.NDX");
    EXPECT_EQ(std::find(general.begin(), general.end(), "aged") != general.end(), c.kept);
  }

  // The repack falls due when the interval's days have passed.
  const struct {
    const char* last_repack;
    const char* today;
    int interval;
    bool due;
  } repacks[] = {
      {"12-31-2024", "01-01-2025", 1, true}, {"01-31-2025", "02-01-2025", 1, true},
      {"02-27-2025", "03-01-2025", 3, false}, {"02-27-2024", "03-01-2024", 3, true},
  };
  for (const auto& r : repacks) {
    SCOPED_TRACE(std::string(r.last_repack) + " to " + r.today);
    Sandbox box;
    box.WriteSettings(kBbs, QuietSettings(r.last_repack, r.interval));
    Import(box, DayPacket(r.today, "D"), r.today);
    EXPECT_EQ(SettingLine(box, kBbs, 7), r.due ? r.today : r.last_repack);
  }
}

// A BBS id padded with blanks ended up in the names of its files.
TEST(RealUseE2eTest, TheBbsIdIsTrimmedBeforeItNamesAFile) {
  Sandbox box;
  box.WriteSettings("ALPHA", QuietSettings("03-05-2026", 7));
  Import(box, DayPacket("03-05-2026", "D1").ControlLine(5, "00000,ALPHA   "), "03-05-2026",
         "ALPHA.QWK");
  // The next day's, padded in front: the same BBS, the same base.
  Import(box, DayPacket("03-06-2026", "D2").ControlLine(5, "00000,  ALPHA"), "03-06-2026",
         "ALPHA.QWK");
  EXPECT_EQ(ListDir(box.down()), (Names{"ALPHA.LCK", "ALPHA.QWK", "ALPHA.SET", "ALPHA.TWY"}));
  EXPECT_EQ(Subjects(box, "001.NDX"), (Names{"D2 for you", "D2 news", "D1 for you", "D1 news"}));
}


// A BBS conference numbered like the old-replies conference lost its
// messages to O_REPLIES, and CONTROL.DAT listed the number twice; an [8]
// below 100 named the old-replies index 7.NDX, which readers look for as
// 007.NDX.
TEST(RealUseE2eTest, TheOldRepliesConferenceSharesItsNumberWithNoConference) {
  const struct {
    const char* entry8;
    std::uint16_t bbs_conference;  // one the packet has besides 1 and 2
    const char* number;            // of O_REPLIES in CONTROL.DAT
    const char* index;
    bool said;
  } cases[] = {
      {"5000", 5000, "5001", "5001.NDX", true},
      {"7", 3, "7", "007.NDX", false},
      {"1", 3, "4", "004.NDX", true},  // 1, 2 and 3 are the BBS's
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entry8);
    Sandbox box;
    BbsSettings settings = QuietSettings("03-03-2026", 7);
    settings.OldRepliesConf = c.entry8;
    box.WriteSettings(kBbs, settings);
    const auto packet = [&](const std::string& date, const std::string& tag) {
      const std::string day = date.substr(0, 6) + date.substr(8, 2);
      PacketBuilder p = DayPacket(date, tag);
      p.Conference(c.bbs_conference, "Numbered like it")
          .Message({.conference = c.bbs_conference, .subject = tag + " numbered", .date = day})
          .Message({.conference = c.bbs_conference, .to = kUser, .subject = tag + " there",
                    .date = day});
      return p;
    };
    const RunResult day1 = Import(box, packet("03-05-2026", "D1"), "03-05-2026");
    const RunResult day2 = Import(box, packet("03-10-2026", "D2"), "03-10-2026");  // a repack
    EXPECT_EQ(SettingLine(box, kBbs, 7), "03-10-2026") << "repacked";

    // O_REPLIES first, then each of the BBS's conferences once.
    const Names control = TextLines(box.work() + "CONTROL.DAT");
    Names numbers;
    for (std::size_t i = 11; i + 1 < control.size() && numbers.size() < 4; i += 2) {
      numbers.push_back(control[i] + " " + control[i + 1]);
    }
    EXPECT_EQ(numbers, (Names{std::string(c.number) + " O_REPLIES", "1 General", "2 Chat",
                              std::to_string(c.bbs_conference) + " Numbered like it"}));
    EXPECT_EQ(Subjects(box, ConferenceIndexName(c.bbs_conference)),
              (Names{"D2 there", "D2 numbered", "D1 there", "D1 numbered"}));
    EXPECT_EQ(Subjects(box, c.index), (Names{"D2 by you", "D1 by you"}));
    EXPECT_EQ(Subjects(box, "PERSONAL.NDX"),
              (Names{"D2 there", "D2 for you", "D1 there", "D1 for you"}));
    EXPECT_EQ(Count(day1.err, "old-replies conference"), c.said ? 1 : 0) << day1.err;
    EXPECT_EQ(Count(day2.err, "old-replies conference"), c.said ? 1 : 0) << day2.err;
  }
}

// The stored base still lists a conference the BBS dropped, numbered as
// [8] now names O_REPLIES: the old replies keep their number and their
// index, the dropped conference its messages.
TEST(RealUseE2eTest, TheOldRepliesConferenceMovesOnlyWhereNoConferenceHasItsNumber) {
  Sandbox box;
  BbsSettings settings = QuietSettings("03-03-2026", 7);
  box.WriteSettings(kBbs, settings);
  // Day 1: the BBS has a conference 5000; O_REPLIES is 5001.
  PacketBuilder day1 = DayPacket("03-05-2026", "D1");
  day1.Conference(5000, "Fives")
      .Message({.conference = 5000, .subject = "D1 five", .date = "03-05-26"});
  Import(box, day1, "03-05-2026");
  EXPECT_EQ(Subjects(box, "5001.NDX"), Names{"D1 by you"});
  // Day 2: dropped by the BBS, it stays in the base, and O_REPLIES at 5001.
  const RunResult day2 = Import(box, DayPacket("03-06-2026", "D2"), "03-06-2026");
  EXPECT_NE(day2.err.find("O_REPLIES, the old-replies conference, is conference 5001"),
            std::string::npos)
      << day2.err;
  EXPECT_EQ(Subjects(box, "5000.NDX"), Names{"D1 five"});
  EXPECT_EQ(Subjects(box, "5001.NDX"), (Names{"D2 by you", "D1 by you"}));
  // [8] changed to 6000: the old replies move there, the conference stays.
  settings.OldRepliesConf = "6000";
  box.WriteSettings(kBbs, settings);
  Import(box, DayPacket("03-07-2026", "D3"), "03-07-2026");
  EXPECT_EQ(Subjects(box, "5000.NDX"), Names{"D1 five"});
  EXPECT_EQ(Subjects(box, "6000.NDX"), (Names{"D3 by you", "D2 by you", "D1 by you"}));
  EXPECT_FALSE(Exists(box.work() + "5001.NDX"));
  const Names control = TextLines(box.work() + "CONTROL.DAT");
  EXPECT_EQ(std::count(control.begin(), control.end(), "O_REPLIES"), 1);
  EXPECT_EQ(control.at(11), "6000");
}

}  // namespace
}  // namespace tarnway::e2e
