// The files a packet carries beside its messages, over days: the area
// attributes (TOREADER.EXT) of the newest packet are the ones the reader
// sees, the extended headers (HEADERS.DAT, one "[hex offset]" section per
// message) stay keyed to the offsets of the messages in the stored base
// through imports and a repack, and the pointer file of a BBS whose id is
// named like one of the tool's own files is stored whole under its name.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "common/dates.h"
#include "run/e2e/fixtures.h"
#include "run/e2e/sandbox.h"

namespace tarnway::e2e {
namespace {

using Names = std::vector<std::string>;

// The extended header of one message of DayPacket, as a QWKE door writes it.
std::string Section(const std::string& tag, const std::string& what) {
  return "Utf8: false\r\n"
         "Message-ID: <" + tag + "." + what + "@demo.example>\r\n"
         "Subject: " + tag + " " + what + ", a subject far longer than its header field\r\n";
}

std::string ToReader(const std::string& tag) {
  return "AREA 1 aLPp\r\nAREA 2 aLPp\r\nALIAS JOHN SMITH " + tag + "\r\n";
}

class PacketFilesE2eTest : public ::testing::Test {
 protected:
  void SetUp() override { box_.WriteSettings(kBbs, RollingSettings()); }

  // Imports the day's packet, whose messages lie at blocks 2, 4 and 6 of its
  // MESSAGES.DAT (offsets 80, 180 and 280), into a fresh work directory.
  void ImportDay(const std::string& date, const std::string& tag) {
    box_.ClearWork();
    PacketBuilder p = DayPacket(date, tag);
    p.File("TOREADER.EXT", ToReader(tag))
        .File("HEADERS.DAT", "[80]\r\n" + Section(tag, "news") + "[180]\r\n" +
                                 Section(tag, "for you") + "[280]\r\n" + Section(tag, "by you"));
    const std::string packet = box_.MakeZipPacket(p, box_.down() + "DEMO.QWK");
    const RunResult run = box_.Run({packet, box_.work()}, NoonOf(date));
    ASSERT_EQ(run.exit_code, 0) << Describe(run);
    EXPECT_EQ(run.err, "");
  }

  // What the reader finds in the work directory, and the same stored in the
  // database archive.
  void Expect(const std::string& name, const std::string& content) {
    EXPECT_EQ(ReadFile(box_.work() + name), content) << name << " in the work directory";
    const std::string stored = box_.MakeDir("stored" + std::to_string(++checks_));
    Unzip(box_.down() + "DEMO.TWY", stored);
    EXPECT_EQ(ReadFile(stored + name), content) << name << " in DEMO.TWY";
  }

  Sandbox box_;
  int checks_ = 0;
};

TEST_F(PacketFilesE2eTest, TheNewestAreaAttributesAndHeadersKeyedToTheStoredBase) {
  // Day 1: block 1 of the base is the notice; the messages keep their blocks.
  ImportDay("03-05-2026", "D1");
  const std::string day1 = "[80]\r\n" + Section("D1", "news") + "[180]\r\n" +
                           Section("D1", "for you") + "[280]\r\n" + Section("D1", "by you");
  Expect("HEADERS.DAT", day1);
  Expect("TOREADER.EXT", ToReader("D1"));

  // Day 3: appended behind the 7 blocks of the base, at blocks 8, 10, 12.
  ImportDay("03-07-2026", "D3");
  const std::string day3 = day1 + "[380]\r\n" + Section("D3", "news") + "[480]\r\n" +
                           Section("D3", "for you") + "[580]\r\n" + Section("D3", "by you");
  Expect("HEADERS.DAT", day3);
  Expect("TOREADER.EXT", ToReader("D3"));

  // Day 9: the repack is due. Conference 1 keeps D9 and D3 (the day-1
  // messages are past their 7 days), conference 2 only D9, in this order
  // from block 2 on.
  ImportDay("03-13-2026", "D9");
  EXPECT_EQ(StoredSubjects(box_.work(), 2),
            (Names{"D9 for you", "D9 news", "D3 for you", "D3 news", "D9 by you"}));
  // The sections of the kept messages under their new offsets, in the order
  // of the stored file: the day-3 ones, then the day-9 ones.
  Expect("HEADERS.DAT", "[380]\r\n" + Section("D3", "news") + "[280]\r\n" +
                            Section("D3", "for you") + "[180]\r\n" + Section("D9", "news") +
                            "[80]\r\n" + Section("D9", "for you") + "[480]\r\n" +
                            Section("D9", "by you"));
  Expect("TOREADER.EXT", ToReader("D9"));
  // Nothing of the staging is left behind.
  EXPECT_EQ(ListDir(box_.work()),
            (Names{"001.NDX", "002.NDX", "5000.NDX", "BLT-D9", "CONTROL.DAT", "HEADERS.DAT",
                   "MESSAGES.DAT", "NEWS", "PERSONAL.NDX", "TARNWAY.IMP", "TOREADER.EXT"}));
}

// The BBS id names the pointer file and, through the packet's name, the
// reader's marks: ids named like the files staging moves a packet to and
// the import's scratch files (NEWS.TMP, where the news file lies staged;
// PERSONAL.TMP and 5000.TMP, the import's lists of letters to and from the
// user), like bulletins, or holding a dot. Over two days each packet is
// imported whole, its pointer file and news file under their own names, in
// the work directory and in the stored base.
TEST(BbsIdE2eTest, ABbsNamedLikeTheToolsOwnFilesKeepsItsPointerFile) {
  for (const std::string id : {"NEWS", "PERSONAL", "5000", "CONTROL", "BLTNET", "TLTNET", "A.B"}) {
    SCOPED_TRACE(id);
    Sandbox box;
    box.WriteSettings(id, RollingSettings());
    for (const auto& [date, tag] : {std::pair{"03-05-2026", "D1"}, {"03-06-2026", "D2"}}) {
      SCOPED_TRACE(tag);
      box.ClearWork();
      PacketBuilder p = DayPacket(date, tag);
      p.BbsId(id).File(id + ".PTR", std::string("pointer of ") + tag + "\r\n");
      const std::string packet = box.MakeZipPacket(p, box.down() + id + ".QWK");
      const RunResult run = box.Run({packet, box.work()}, NoonOf(date));
      ASSERT_EQ(run.exit_code, 0) << Describe(run);
      EXPECT_EQ(run.err, "");

      const std::string stored = box.MakeDir(std::string("stored-") + tag);
      Unzip(box.down() + id + ".TWY", stored);
      for (const std::string& dir : {box.work(), stored}) {
        EXPECT_EQ(ReadFile(dir + id + ".PTR"), std::string("pointer of ") + tag + "\r\n");
        EXPECT_EQ(ReadFile(dir + "NEWS"), std::string("News of ") + tag + "\r\n");
        EXPECT_EQ(IndexedMessages(dir, "PERSONAL.NDX").size(), tag == std::string("D1") ? 1u : 2u);
        EXPECT_EQ(IndexedMessages(dir, "5000.NDX").size(), tag == std::string("D1") ? 1u : 2u);
        // Nothing of the staging is left, and nothing is missing.
        Names files = {"001.NDX", "002.NDX", "5000.NDX", "BLT-D1", "CONTROL.DAT", "MESSAGES.DAT",
                       "NEWS", "PERSONAL.NDX", "TARNWAY.IMP", id + ".PTR"};
        if (tag == std::string("D2")) files.push_back("BLT-D2");
        std::sort(files.begin(), files.end());
        EXPECT_EQ(ListDir(dir), files);
      }
    }
  }
}

// A BBS whose id begins with BLT: its pointer file and the reader's marks
// (bltnet.red, after the packet BLTNET.QWK) look like bulletins, but age
// with none. A week on, with the bulletins aged after five days, the day-1
// bulletin goes; the pointer file, which the second packet does not bring,
// and the marks stay, carried to the new base.
TEST(BbsIdE2eTest, ThePointerAndTheMarksOfABltBbsAreNoBulletins) {
  Sandbox box;
  box.WriteSettings("BLTNET", RollingSettings());
  PacketBuilder day1 = DayPacket("03-05-2026", "D1");
  day1.BbsId("BLTNET").File("BLTNET.PTR", "pointer of D1\r\n",
                            PackStamp(DateTime{2026, 3, 5, 12, 0, 0}));
  std::string packet = box.MakeZipPacket(day1, box.down() + "BLTNET.QWK");
  RunResult run = box.Run({packet, box.work()}, NoonOf("03-05-2026"));
  ASSERT_EQ(run.exit_code, 0) << Describe(run);
  // The reader leaves its marks in the base, as its compress command does.
  const std::string marks = box.MakeDir("marks") + "bltnet.red";
  WriteFile(marks, std::string(3, '\x01'));
  SetModified(marks, "2026-03-05");
  const ProgramRun zip = RunProgram({"zip", "-jq", box.down() + "BLTNET.TWY", marks});
  ASSERT_EQ(zip.exit_code, 0) << zip.output;

  box.ClearWork();
  PacketBuilder day2 = DayPacket("03-12-2026", "D2");
  day2.BbsId("BLTNET");
  packet = box.MakeZipPacket(day2, box.down() + "BLTNET.QWK");
  run = box.Run({packet, box.work()}, NoonOf("03-12-2026"));
  ASSERT_EQ(run.exit_code, 0) << Describe(run);
  EXPECT_EQ(run.err, "");
  const std::string stored = box.MakeDir("stored");
  Unzip(box.down() + "BLTNET.TWY", stored);
  for (const std::string& dir : {box.work(), stored}) {
    EXPECT_EQ(ReadFile(dir + "BLTNET.PTR"), "pointer of D1\r\n");
    EXPECT_FALSE(Exists(dir + "BLT-D1"));
    EXPECT_TRUE(Exists(dir + "BLT-D2"));
    EXPECT_TRUE(Exists(dir + "bltnet.red"));
  }
}

}  // namespace
}  // namespace tarnway::e2e
