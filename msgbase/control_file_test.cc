#include "msgbase/control_file.h"

#include <gtest/gtest.h>

#include <cstdio>

#include <string>
#include <vector>

#include "msgbase/testing/packet_builder.h"
#include "platform/testing/fault_sweep.h"
#include "platform/testing/test_env.h"

namespace tarnway {
namespace {

const std::string kPacketDir = "down/";
const std::string kWork = "work/";

// Lines joined with CR LF, as the tool writes them.
std::string CrLf(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

class ControlFileTest : public ::testing::Test {
 protected:
  ControlFileTest() {
    t_.fs.AddDirectory(kPacketDir);
    t_.fs.AddDirectory(kWork);
  }

  // A failed ASSERT leaves this helper and not the test that called it; the test then goes on
  // without its packet.
  void WritePacket(const PacketBuilder& p) { ASSERT_EQ(p.WriteTo(t_.fs, kWork), kOk); }
  void WriteControl(const std::string& text) { t_.fs.WriteFile(kWork + "CONTROL.DAT", text); }
  Status Read() {
    // ReadControlFile sets the cause for some failures and leaves it alone otherwise, so the words
    // of an earlier Read are cleared first. packet_ and settings_ are not reset: fields keep their
    // values from one Read to the next until they are written again.
    cause_.clear();
    return ReadControlFile(t_.env, kPacketDir, kWork, packet_, settings_, &cause_);
  }
  std::string Control() const { return t_.fs.ReadFile(kWork + "CONTROL.DAT"); }

  TestEnv t_;
  PacketInfo packet_;
  BbsSettings settings_;
  std::string cause_;  // the words of the last Read's failure
};

// The ten header lines of a typical packet, then line 11 and the list.
std::vector<std::string> Header() {
  return {"Rock Bottom BBS", "Anytown, USA", "555-555-0100", "Sysop", "4242,ROCK",
          "05-17-1994,21:30:45", "JOHN SMITH", "", "0", "7"};
}

TEST_F(ControlFileTest, FillsPacketInfoLoadsSettingsAndListsOldRepliesFirst) {
  std::vector<std::string> lines = Header();
  for (const char* line : {"1", "0", "Main Board", "1", "General", "WELCOME", "NEWS", "GOODBYE"}) {
    lines.push_back(line);
  }
  WriteControl(CrLf(lines));

  ASSERT_EQ(Read(), kOk);

  EXPECT_EQ(packet_.BbsName, "Rock Bottom BBS");
  EXPECT_EQ(packet_.BbsPhone, "555-555-0100");
  EXPECT_EQ(packet_.BbsId, "ROCK");
  EXPECT_EQ(packet_.PacketDate, "05-17-1994");
  EXPECT_EQ(packet_.PacketTime, "21:30:45");
  EXPECT_EQ(packet_.UserName, "JOHN SMITH");
  EXPECT_EQ(packet_.ConfCount, 2);
  EXPECT_EQ(packet_.WelcomeFile, "WELCOME");
  EXPECT_EQ(packet_.NewsFile, "NEWS");
  EXPECT_EQ(packet_.GoodbyeFile, "GOODBYE");

  // No settings file yet: the default one is made beside the packet.
  EXPECT_TRUE(t_.fs.Exists(kPacketDir + "ROCK.SET"));
  EXPECT_EQ(settings_.OldRepliesConf, "5000");

  std::vector<std::string> expected = Header();
  for (const char* line : {"2", "5000", "O_REPLIES", "0", "Main Board", "1", "General",
                           "WELCOME", "NEWS", "GOODBYE"}) {
    expected.push_back(line);
  }
  EXPECT_EQ(Control(), CrLf(expected));
  EXPECT_FALSE(t_.fs.Exists(kWork + "CONTROL.TMP"));
}

TEST_F(ControlFileTest, UsesTheOldRepliesConferenceOfTheSettings) {
  BbsSettings own = DefaultBbsSettings(t_.clock);
  own.OldRepliesConf = "777";
  ASSERT_EQ(WriteBbsSettings(t_.env, own, kPacketDir + "TESTBBS.SET"), kOk);
  WritePacket(PacketBuilder().Conference(1, "General"));

  ASSERT_EQ(Read(), kOk);

  EXPECT_EQ(settings_.OldRepliesConf, "777");
  const std::string control = Control();
  EXPECT_NE(control.find("\r\n1\r\n777\r\nO_REPLIES\r\n1\r\nGeneral\r\n"), std::string::npos)
      << control;
}

TEST_F(ControlFileTest, ReadsAPacketMadeOnUnix) {
  // Lower-case name, LF line ends: the rewrite has CR LF throughout.
  PacketBuilder p;
  p.Conference(0, "Main").UnixLineEnds();
  t_.fs.WriteFile(kWork + "control.dat", p.ControlDat());

  ASSERT_EQ(Read(), kOk);

  EXPECT_EQ(packet_.BbsId, "TESTBBS");
  EXPECT_EQ(packet_.NewsFile, "NEWS");
  const std::string control = Control();
  EXPECT_EQ(control.find('\n'), control.find("\r\n") + 1);
  std::size_t bare_lf = 0;
  for (std::size_t i = 0; i < control.size(); ++i) {
    if (control[i] == '\n' && (i == 0 || control[i - 1] != '\r')) ++bare_lf;
  }
  EXPECT_EQ(bare_lf, 0u);
  EXPECT_NE(control.find("\r\n1\r\n5000\r\nO_REPLIES\r\n0\r\nMain\r\nWELCOME\r\n"),
            std::string::npos);
  // The packet's lower-case file was opened and replaced as CONTROL.DAT: one entry is left, not
  // two that differ in case.
  EXPECT_EQ(t_.fs.List(kWork), std::vector<std::string>{"CONTROL.DAT"});
}

TEST_F(ControlFileTest, BbsIdIsWhatFollowsTheFirstCommaCutToEight) {
  const struct {
    const char* line5;
    const char* id;
  } cases[] = {
      {"4242,ROCKY", "ROCKY"},
      {"NOCOMMAHERE", "NOCOMMAH"},
      {"1,ABCDEFGHIJK", "ABCDEFGH"},
      {"1,A,B", "A,B"},
      // Blanks around the id would end up in the names of its files.
      {"00000,ALPHA   ", "ALPHA"},
      {"00000,  ALPHA", "ALPHA"},
      {"1,  ABCDEFGHIJ ", "ABCDEFGH"},
      {"1,A B", "A B"},
  };
  // Blanks go before the cut to eight: "  ABCDEFGHIJ " gives ABCDEFGH, while cutting first would
  // leave ABCDEF. A comma after the first one belongs to the id, and a line without a comma is the
  // id as a whole.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line5);
    WritePacket(PacketBuilder().ControlLine(5, c.line5));
    std::string alone;
    // Asked before Read rewrites the file. Both calls cut the id in the same way, and they have to
    // agree because the id names files.
    ASSERT_EQ(ReadControlBbsId(t_.fs, kWork, &alone), kOk);
    EXPECT_EQ(alone, c.id);
    ASSERT_EQ(Read(), kOk);
    EXPECT_EQ(packet_.BbsId, c.id);
    EXPECT_TRUE(t_.fs.Exists(kPacketDir + c.id + ".SET"));
    // Line 5 itself is copied as it was.
    EXPECT_NE(Control().find("\r\n" + std::string(c.line5) + "\r\n"), std::string::npos);
  }
}

TEST_F(ControlFileTest, APacketDateThatCannotStampIsSaidWhenTheSettingsStampByIt) {
  for (const char stamp : {'P', 'C', 'N'}) {
    for (const char* line6 : {"never,21:30:45", "12-31-1989,21:30:45", "05-17-1994,21:30:45"}) {
      SCOPED_TRACE(std::string(1, stamp) + " " + line6);
      t_.console.Clear();
      BbsSettings own = DefaultBbsSettings(t_.clock);
      own.StampNewMsgs = stamp;
      ASSERT_EQ(WriteBbsSettings(t_.env, own, kPacketDir + "TESTBBS.SET"), kOk);
      WritePacket(PacketBuilder().PacketDate(line6));
      ASSERT_EQ(Read(), kOk);
      const bool said = t_.console.diagnostics().find(line6) != std::string::npos;
      // Of the three dates only the usable one starts with '0', so the words are expected for the
      // other two, and only under 'P'. The one of 1989 is a date but cannot stamp a message.
      EXPECT_EQ(said, stamp == 'P' && line6[0] != '0') << t_.console.diagnostics();
    }
  }
}

TEST_F(ControlFileTest, PacketDateAndTimeComeFromLineSix) {
  const struct {
    const char* line6;
    const char* date;
    const char* time;
  } cases[] = {
      {"05-17-1994,21:30:45", "05-17-1994", "21:30:45"},
      {"05-17-1994", "05-17-1994", ""},
      // PCBoard writes a two-digit year: it is that year.
      {"04-08-24,10:43:07", "04-08-2024", "10:43:07"},
      {"04-08-94,10:43:07", "04-08-1994", "10:43:07"},
      {"4-8-2024, 9:05", "04-08-2024", "09:05:00"},
      // What is no date or no time gives none, never a cut of the line.
      {"05-17-1994,21:30:45 and more", "05-17-1994", ""},
      {"17-05-1994,21:30:45", "", "21:30:45"},
      {"05-17-1994 21:30:45", "", ""},
      {"", "", ""},
  };
  // The date is what stands before the comma and the time what stands behind it, and each is read
  // as a whole. Without a comma the whole line is tried as the date and the time is empty, so
  // "05-17-1994 21:30:45" gives neither.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line6);
    WritePacket(PacketBuilder().PacketDate(c.line6));
    ASSERT_EQ(Read(), kOk);
    // An empty expectation also shows that the field is written: packet_ still holds the values of
    // the case before.
    EXPECT_EQ(packet_.PacketDate, c.date);
    EXPECT_EQ(packet_.PacketTime, c.time);
  }
}

TEST_F(ControlFileTest, LineElevenGivesTheNumberOfPairsCopied) {
  // Line 11 holding 3: four pairs behind the old-replies pair.
  std::vector<std::string> lines = Header();
  lines.push_back("3");
  for (const char* line : {"0", "Main", "1", "General", "2", "Files", "3", "Chat", "W", "N",
                           "G"}) {
    lines.push_back(line);
  }
  WriteControl(CrLf(lines));
  ASSERT_EQ(Read(), kOk);
  EXPECT_EQ(packet_.ConfCount, 4);
  std::vector<std::string> expected = Header();
  for (const char* line : {"4", "5000", "O_REPLIES", "0", "Main", "1", "General", "2", "Files",
                           "3", "Chat", "W", "N", "G"}) {
    expected.push_back(line);
  }
  EXPECT_EQ(Control(), CrLf(expected));
}

TEST_F(ControlFileTest, ALineElevenThatIsNoNumberCopiesOnePair) {
  // The second pair is then taken for the lines behind the list.
  for (const char* line11 : {"", "two", "1.5"}) {
    SCOPED_TRACE(line11);
    WritePacket(
        PacketBuilder().Conference(1, "General").Conference(2, "Chat").ControlLine(11, line11));
    ASSERT_EQ(Read(), kOk);
    // A text that is no number counts as 0 and so claims one pair. "1.5" is not read as 1, which
    // would claim both pairs and make WELCOME the welcome file.
    EXPECT_EQ(packet_.ConfCount, 1);
    EXPECT_EQ(packet_.WelcomeFile, "2");
    EXPECT_EQ(packet_.NewsFile, "Chat");
    EXPECT_EQ(packet_.GoodbyeFile, "WELCOME");
    EXPECT_NE(Control().find("\r\n1\r\n5000\r\nO_REPLIES\r\n1\r\nGeneral\r\n2\r\nChat\r\nWELCOME"
                             "\r\nNEWS\r\nGOODBYE\r\n"),
              std::string::npos);
  }
}

TEST_F(ControlFileTest, AFileShorterThanItsListGetsEmptyPairsAndNoTrailingLines) {
  std::vector<std::string> lines = Header();
  lines.push_back("3");
  for (const char* line : {"0", "Main", "1"}) lines.push_back(line);
  WriteControl(CrLf(lines));

  ASSERT_EQ(Read(), kOk);

  std::vector<std::string> expected = Header();
  // Four pairs are claimed. The list holds Main and a pair begun with "1", whose name stays empty;
  // the two missing pairs add four empty lines, five in all behind the "1".
  for (const char* line : {"4", "5000", "O_REPLIES", "0", "Main", "1", "", "", "", "", ""}) {
    expected.push_back(line);
  }
  EXPECT_EQ(Control(), CrLf(expected));
  EXPECT_EQ(packet_.WelcomeFile, "");
  EXPECT_EQ(packet_.NewsFile, "");
  EXPECT_EQ(packet_.GoodbyeFile, "");
}

TEST_F(ControlFileTest, KeepsElevenTrailingLines) {
  std::vector<std::string> trailing;
  for (int i = 1; i <= 15; ++i) trailing.push_back("LINE" + std::to_string(i));
  WritePacket(PacketBuilder().Conference(1, "General").TrailingLines(trailing));

  ASSERT_EQ(Read(), kOk);

  const std::string control = Control();
  const std::string tail = "General\r\n";
  const std::size_t at = control.find(tail);
  ASSERT_NE(at, std::string::npos);
  EXPECT_EQ(control.substr(at + tail.size()),
            CrLf({trailing.begin(), trailing.begin() + 11}));
  EXPECT_EQ(packet_.WelcomeFile, "LINE1");
  EXPECT_EQ(packet_.GoodbyeFile, "LINE3");
}

TEST_F(ControlFileTest, CutsLongLines) {
  const std::string long_header(100, 'H');
  const std::string long_name(300, 'c');
  const std::string long_file = "ABCDEFGHIJKLMNOP";  // 16 characters
  // Lines are cut twice. The reader cuts to 80 characters, or 255 in the list, and that is what is
  // written back; PacketInfo then gets a shorter cut, 25 for the phone and user name and 12 for
  // the file names. So 30 letters U stay 30 in the file and become 25 in the packet.
  WritePacket(PacketBuilder()
                  .BbsName(long_header)
                  .UserName(std::string(30, 'U'))
                  .ControlLine(3, std::string(40, '5'))
                  .ControlLine(8, long_header)
                  .Conference(1, long_name)
                  .TrailingLines({long_header, long_file, "G"}));

  ASSERT_EQ(Read(), kOk);

  EXPECT_EQ(packet_.BbsName, std::string(80, 'H'));
  EXPECT_EQ(packet_.BbsPhone, std::string(25, '5'));
  EXPECT_EQ(packet_.UserName, std::string(25, 'U'));
  EXPECT_EQ(packet_.WelcomeFile, std::string(12, 'H'));
  EXPECT_EQ(packet_.NewsFile, "ABCDEFGHIJKL");

  const std::string control = Control();
  EXPECT_EQ(control.substr(0, 82), std::string(80, 'H') + "\r\n");
  EXPECT_EQ(control.find(std::string(81, 'H')), std::string::npos);
  EXPECT_NE(control.find("\r\n" + std::string(40, '5') + "\r\n"), std::string::npos);
  EXPECT_NE(control.find("\r\n" + std::string(25, 'U') + std::string(5, 'U') + "\r\n"),
            std::string::npos);
  EXPECT_NE(control.find("\r\n1\r\n" + std::string(255, 'c') + "\r\n" + std::string(80, 'H') +
                         "\r\n" + long_file + "\r\nG\r\n"),
            std::string::npos);
  EXPECT_EQ(control.find(std::string(256, 'c')), std::string::npos);
}

TEST_F(ControlFileTest, MissingControlFileIsStatusTwo) {
  // The mark shows whether packet_ was written: the open fails before a field is set.
  packet_.BbsId = "KEPT";
  EXPECT_EQ(Read(), kFileNotFound);
  EXPECT_EQ(packet_.BbsId, "KEPT");
  EXPECT_TRUE(t_.fs.List(kWork).empty());
  EXPECT_TRUE(t_.fs.List(kPacketDir).empty());
}

TEST_F(ControlFileTest, UnusableBbsIdIsInvalidDataAndWritesNothing) {
  // These ids come out empty, hold a path or drive separator or a wildcard, or start with a dot.
  // ".." and "/ETC" have no comma, so the whole line is the id.
  for (const char* line5 : {"1234,", "", "1,   ", "1,../UP", "1,A/B", "1,A\\B", "1,C:ROCK", "1,*",
                            "1,ROCK?", "1,.HIDDEN", "1,..", "..", "/ETC"}) {
    SCOPED_TRACE(line5);
    t_.console.Clear();
    PacketBuilder p;
    p.ControlLine(5, line5);
    WriteControl(p.ControlDat());
    packet_ = PacketInfo{};
    packet_.BbsId = "KEPT";

    std::string alone;
    EXPECT_EQ(ReadControlBbsId(t_.fs, kWork, &alone), kInvalidData);
    EXPECT_EQ(Read(), kInvalidData);

    EXPECT_EQ(packet_.BbsId, "KEPT");
    EXPECT_EQ(Control(), p.ControlDat());
    // Neither CONTROL.TMP nor a settings file is there, because the id is checked before the first
    // of them is made.
    EXPECT_EQ(t_.fs.List(kWork), std::vector<std::string>{"CONTROL.DAT"});
    EXPECT_TRUE(t_.fs.List(kPacketDir).empty());
    // The words go to the run, which says them in its one failure line.
    EXPECT_NE(cause_.find("BBS id"), std::string::npos);
    EXPECT_EQ(t_.console.diagnostics(), "");
    EXPECT_EQ(t_.console.output(), "");
  }
}

TEST_F(ControlFileTest, MoreConferencesThanSixteenBitsCanNumberIsInvalidData) {
  // 65536 is the smallest value refused: it claims 65537 pairs, one more than the limit. 65535 is
  // still taken, as the next test shows.
  for (const char* line11 : {"99999999", "65536", "2147483647"}) {
    SCOPED_TRACE(line11);
    t_.console.Clear();
    PacketBuilder p;
    p.ControlLine(11, line11);
    WriteControl(p.ControlDat());

    EXPECT_EQ(Read(), kInvalidData);

    EXPECT_EQ(Control(), p.ControlDat());
    EXPECT_EQ(t_.fs.List(kWork), std::vector<std::string>{"CONTROL.DAT"});
    EXPECT_TRUE(t_.fs.List(kPacketDir).empty());
    EXPECT_NE(cause_.find(line11), std::string::npos);
    EXPECT_EQ(t_.console.diagnostics(), "");
  }
}

TEST_F(ControlFileTest, TheLargestConferenceListIsWrittenInFull) {
  // 65536 claimed pairs, none present: every one is written as two empty lines.
  WritePacket(PacketBuilder().ControlLine(11, "65535").TrailingLines({}));
  ASSERT_EQ(Read(), kOk);
  EXPECT_EQ(packet_.ConfCount, 65536);
  const std::string control = Control();
  const std::string head = "\r\n65536\r\n5000\r\nO_REPLIES\r\n";
  const std::size_t at = control.find(head);
  ASSERT_NE(at, std::string::npos);
  std::string empty_pairs;
  // Two lines for each of the 65536 pairs give 131072 line ends. Comparing inside EXPECT_TRUE
  // keeps a mismatch from printing both texts.
  for (int i = 0; i < 2 * 65536; ++i) empty_pairs += "\r\n";
  EXPECT_TRUE(control.substr(at + head.size()) == empty_pairs)
      << "size " << control.size() - at - head.size();
}

TEST_F(ControlFileTest, NegativeLineElevenCopiesNoPair) {
  WritePacket(PacketBuilder().Conference(1, "General").ControlLine(11, "-5"));
  ASSERT_EQ(Read(), kOk);
  // -5 plus one is -4. The loop over the pairs does not run, and the two lines of the pair are
  // copied as trailing lines, the "1" becoming the welcome file.
  EXPECT_EQ(packet_.ConfCount, -4);
  EXPECT_EQ(packet_.WelcomeFile, "1");
  EXPECT_NE(Control().find("\r\n-4\r\n5000\r\nO_REPLIES\r\n1\r\nGeneral\r\n"), std::string::npos);
}

TEST_F(ControlFileTest, OutputThatCannotBeCreatedLeavesEverythingAsItWas) {
  PacketBuilder p;
  WritePacket(p);
  // The name of the scratch file is taken, so creating it fails. That happens before the settings
  // are read, which is why no default settings file appears in kPacketDir.
  t_.fs.AddSpecialEntry(kWork + "CONTROL.TMP");
  packet_.BbsId = "KEPT";

  EXPECT_EQ(Read(), kAccessDenied);

  EXPECT_EQ(packet_.BbsId, "KEPT");
  EXPECT_EQ(Control(), p.ControlDat());
  EXPECT_TRUE(t_.fs.List(kPacketDir).empty());
}

TEST_F(ControlFileTest, AWriteErrorInTheListLeavesTheControlFile) {
  // A list long enough that the output is written out before its end.
  PacketBuilder p;
  for (std::uint16_t n = 0; n < 600; ++n) p.Conference(n, "Conference number " + std::to_string(n));
  WritePacket(p);
  // The settings file is made before writes start to fail; otherwise making the default one could
  // fail first and the list would not be reached.
  WriteDefaultBbsSettings(t_.env, kPacketDir + "TESTBBS.SET");
  t_.fs.FailWritesAfter(0);

  EXPECT_EQ(Read(), kDiskWriteError);

  EXPECT_EQ(Control(), p.ControlDat());
}

// A CONTROL.DAT that keeps its old content would leave the base without the
// old-replies conference: the failure is the result.
TEST_F(ControlFileTest, AControlFileThatCannotBeReplacedFails) {
  PacketBuilder p;
  WritePacket(p);
  t_.fs.SetReadOnly(kWork + "CONTROL.DAT");

  // The new text is complete by then and the last step, the replacing, fails. The scratch file
  // stays behind with it, as the check below shows.
  EXPECT_EQ(Read(), kAccessDenied);

  EXPECT_EQ(Control(), p.ControlDat());
  EXPECT_NE(t_.fs.ReadFile(kWork + "CONTROL.TMP").find("O_REPLIES"), std::string::npos);
}


// Every call of the rewrite failing in turn: CONTROL.DAT is the packet's as
// it was or the rewritten one, never missing; a failure that leaves the
// packet's is the result.
TEST_F(ControlFileTest, EveryFailedCallLeavesTheOldControlFileOrTheNewOne) {
  PacketBuilder p;
  p.Conference(1, "General").Conference(2, "Files");
  const auto reset = [&] {
    t_.fs = MemoryFileSystem();
    t_.fs.AddDirectory(kPacketDir);
    t_.fs.AddDirectory(kWork);
    WritePacket(p);
  };
  reset();
  ASSERT_EQ(Read(), kOk);
  const std::string rewritten = Control();
  int failed = 0;
  const int runs = SweepEveryCall(
      t_.fs, reset,
      [&](FileSystem& fs) {
        Env env{fs, t_.clock, t_.console, t_.runner, t_.environment};
        // No cause is passed here, so the words go to a string inside the call.
        return ReadControlFile(env, kPacketDir, kWork, packet_, settings_);
      },
      [&](FaultyFileSystem& faulty, Status status) {
        SCOPED_TRACE(faulty.struck_at() + " -> " + std::to_string(status.code()));
        ASSERT_TRUE(t_.fs.Exists(kWork + "CONTROL.DAT"));
        if (status == kOk) {
          EXPECT_EQ(Control(), rewritten);
        } else {
          ++failed;
          // An error is allowed with the new text in place too; what is ruled out is a missing,
          // cut or mixed file.
          EXPECT_TRUE(Control() == p.ControlDat() || Control() == rewritten);
        }
      });
  std::printf("control file fault sweep: %d runs, %d failed\n", runs, failed);
  EXPECT_GT(failed, 0);
}

}  // namespace
}  // namespace tarnway
