// Tarnway as the reader's compress command, with the real zip: the read
// marks a reader adds to an imported packet go to the stored base and follow
// its letters at the next import (blueMail's BBSID.xti here, two bytes a
// letter by position, as its file format is; MultiMail's in the real reader:
// read_marks_e2e_test.cc), while the reply packet and every other use are
// made by the reader's own command exactly as without Tarnway.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "run/e2e/fixtures.h"
#include "run/e2e/sandbox.h"

namespace tarnway::e2e {
namespace {

using Names = std::vector<std::string>;

std::string Bytes(std::initializer_list<int> values) {
  std::string out;
  for (int v : values) out += static_cast<char>(v);
  return out;
}

class ReaderCompressE2eTest : public ::testing::Test {
 protected:
  void SetUp() override { box_.WriteSettings(kBbs, QuietSettings("03-05-2026", 30)); }

  // The day's packet imported into a fresh work directory, as a reader has
  // Tarnway do it.
  void Import(const std::string& date, const std::string& tag,
              const PacketBuilder* packet = nullptr) {
    box_.ClearWork();
    box_.MakeZipPacket(packet != nullptr ? *packet : DayPacket(date, tag), packet_);
    const RunResult run = box_.Run({packet_, box_.work()}, NoonOf(date));
    ASSERT_EQ(run.exit_code, 0) << Describe(run);
  }

  // The reader's compress command, run in the work directory.
  ProgramRun Compress(const std::string& command, const std::string& archive,
                      const Names& files) {
    std::vector<std::string> argv = {box_.tool(), "--compress", command, archive};
    argv.insert(argv.end(), files.begin(), files.end());
    return RunProgram(argv, box_.work());
  }

  Sandbox box_;
  const std::string packet_ = box_.down() + "DEMO.QWK";
};

TEST_F(ReaderCompressE2eTest, BlueMailsMarksGoToTheBaseAndFollowTheirLettersByPosition) {
  Import("03-05-2026", "D1");
  // blueMail's areas: every one but the letters to the user, in
  // CONTROL.DAT's order, each in its index's: 5000 [D1 by you],
  // 1 [D1 for you, D1 news], 2 [D1 by you].
  WriteFile(box_.work() + "DEMO.xti", Bytes({0x51, 0x01, 0x61, 0x01, 0x62, 0x02, 0x71, 0x01}));
  const std::string packet = ReadFile(packet_);
  const ProgramRun saved = Compress("zip -j", packet_, {"DEMO.xti"});
  ASSERT_EQ(saved.exit_code, 0) << saved.output;
  EXPECT_EQ(ReadFile(packet_), packet) << "the marks went into the packet";
  EXPECT_TRUE(std::ranges::count(ZipNames(box_.down() + "DEMO.TWY"), "DEMO.xti") == 1);
  EXPECT_EQ(ListDir(box_.down()), (Names{"DEMO.LCK", "DEMO.QWK", "DEMO.SET", "DEMO.TWY"}));

  // The next day's packet carries blueMail marks of its own, which mark
  // nothing of the base: they are dropped.
  PacketBuilder day2 = DayPacket("03-06-2026", "D2");
  day2.File("DEMO.XTI", Bytes({0x7F, 0x7F, 0x7F, 0x7F}));
  Import("03-06-2026", "D2", &day2);
  // 5000 [D2 by you, D1 by you], 1 [D2 for you, D2 news, D1 for you,
  // D1 news], 2 [D2 by you, D1 by you]: the new letters without marks.
  EXPECT_EQ(ReadFile(box_.work() + "DEMO.xti"),
            Bytes({0, 0, 0x51, 0x01, 0, 0, 0, 0, 0x61, 0x01, 0x62, 0x02, 0, 0, 0x71, 0x01}));
  EXPECT_FALSE(Exists(box_.work() + "DEMO.XTI"));
}

TEST_F(ReaderCompressE2eTest, TheReplyPacketIsTheReadersOwnCommandsToTheByte) {
  Import("03-05-2026", "D1");
  WriteFile(box_.work() + "DEMO.MSG", std::string(128, 'r'));
  WriteFile(box_.work() + "TODOOR.EXT", "AREA 1 a\r\n");
  const std::string up = box_.MakeDir("up");
  const ProgramRun through = Compress("zip -jkqX", up + "demo.rep", {"DEMO.MSG", "TODOOR.EXT"});
  ASSERT_EQ(through.exit_code, 0) << through.output;
  const ProgramRun direct =
      RunProgram({"zip", "-jkqX", up + "direct.rep", "DEMO.MSG", "TODOOR.EXT"}, box_.work());
  ASSERT_EQ(direct.exit_code, 0) << direct.output;
  EXPECT_EQ(ReadFile(up + "demo.rep"), ReadFile(up + "direct.rep"));
  // zip's own exit code comes back: 12, nothing to do.
  EXPECT_EQ(Compress("zip -jkq", up + "none.rep", {"MISSING.MSG"}).exit_code,
            RunProgram({"zip", "-jkq", up + "none2.rep", "MISSING.MSG"}, box_.work()).exit_code);
}

TEST_F(ReaderCompressE2eTest, MarksForAPacketShownAsItIsGoIntoThatPacket) {
  // A packet marked by an earlier import is shown as it is: its marks are
  // the packet's, and the reader's zip adds them to it.
  Import("03-05-2026", "D1");
  box_.ClearWork();
  const RunResult shown = box_.Run({packet_, box_.work()}, NoonOf("03-05-2026"));
  ASSERT_EQ(shown.exit_code, 0) << Describe(shown);
  const std::string stored = ReadFile(box_.down() + "DEMO.TWY");
  WriteFile(box_.work() + "demo.red", Bytes({1, 0, 0}));
  const ProgramRun saved = Compress("zip -jkq", packet_, {"demo.red"});
  ASSERT_EQ(saved.exit_code, 0) << saved.output;
  EXPECT_TRUE(std::ranges::count(ZipNames(packet_), "DEMO.RED") == 1);
  EXPECT_EQ(ReadFile(box_.down() + "DEMO.TWY"), stored);
}

TEST_F(ReaderCompressE2eTest, MarksOfADeletedPacketWithoutABaseLeaveNoArchive) {
  BbsSettings settings = QuietSettings("03-05-2026", 30);
  settings.DeletePacket = 'Y';
  box_.WriteSettings(kBbs, settings);
  Import("03-05-2026", "D1");
  std::filesystem::remove(box_.down() + "DEMO.TWY");
  WriteFile(box_.work() + "demo.red", Bytes({1, 0, 0}));
  const ProgramRun saved = Compress("zip -jkq", packet_, {"demo.red"});
  EXPECT_EQ(saved.exit_code, 0) << saved.output;
  EXPECT_NE(saved.output.find("so the read marks demo.red are not kept"), std::string::npos)
      << saved.output;
  EXPECT_EQ(ListDir(box_.down()), (Names{"DEMO.LCK", "DEMO.SET"}));
}

}  // namespace
}  // namespace tarnway::e2e
