// The files a QWKE packet carries beside its messages, over days: the area
// attributes (TOREADER.EXT) of the newest packet are the ones the reader
// sees, and the extended headers (HEADERS.DAT, one "[hex offset]" section
// per message) stay keyed to the offsets of the messages in the stored base
// through imports and a repack.
#include <gtest/gtest.h>

#include <string>
#include <vector>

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

}  // namespace
}  // namespace tarnway::e2e
