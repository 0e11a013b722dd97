// The generator program run for real: its command line and what it leaves on
// disk.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "common/dates.h"
#include "config/bbs_settings.h"
#include "platform/posix_file_system.h"
#include "platform/testing/host_files.h"
#include "platform/testing/host_test_env.h"
#include "platform/testing/shell_command.h"
#include "platform/testing/temp_dir.h"

namespace tarnway {
namespace {

namespace fs = std::filesystem;

// Runs the built generator through the shell and examines its exit code, captured output and
// files. Gen sends both output streams into files under a temporary root, Read fetches them or
// generated files from there, and Dir gives a quoted path to put in the arguments. Each Gen call
// overwrites the previous output, so read it before the next run. The tests cover refused command
// lines, a dated packet and a base sized in megabytes.
class GeneratorRun : public testing::Test {
 protected:
  // Runs tarnway-gen with the arguments; the exit code.
  int Gen(const std::string& args) {
    const std::string command = std::string("'") + TARNWAY_GEN + "' " + args + " >'" +
                                (root_ / "out").string() + "' 2>'" + (root_ / "err").string() +
                                "'";
    return ShellExitCode(command);
  }
  std::string Read(const std::string& name) { return ReadHostFile(root_ / name); }
  std::string Dir(const std::string& name) { return "'" + (root_ / name).string() + "'"; }

  // Must stay declared before root_, which is initialised from it; members are built in
  // declaration order.
  TempDir temp_;
  fs::path root_ = temp_.dir();
};

TEST_F(GeneratorRun, BadCommandLinesShowTheUsage) {
  const char* cases[] = {
      "",
      "letter DIR",
      "packet DIR --messages",
      "packet DIR --messages ten",
      "packet DIR --messages -5",
      "packet DIR --colour red",
      "packet DIR --megabytes 5",
      "base DIR --conferences 3",
      "packet DIR --messages 5 --date 1994-03-05",
      "packet DIR --messages 5 --layout sideways",
      "base DIR --messages 5 --layout reverse",
      "settings DIR --date 1994",
      "settings DIR --repack-days seven",
      "settings DIR --prompt-import maybe",
      "settings DIR --delete-packet",
      "settings DIR --colour red",
  };
  for (const char* args : cases) {
    SCOPED_TRACE(args);
    std::string line = args;
    if (const auto at = line.find("DIR"); at != std::string::npos) line.replace(at, 3, Dir("x"));
    EXPECT_EQ(Gen(line), 2);
    EXPECT_NE(Read("err").find("usage: tarnway-gen packet DIR"), std::string::npos);
    EXPECT_FALSE(fs::exists(root_ / "x"));
  }
}

TEST_F(GeneratorRun, PacketFilesCarryThePacketDate) {
  ASSERT_EQ(Gen("packet " + Dir("p") +
                " --messages 50 --conferences 2 --user 'MARY JONES' --bbs NORTH"
                " --date 12-31-1999 --time 23:58:10 --newfiles 5 --bulletins 3 --seed 9"
                " --layout interleaved"),
            0);
  // The slash is added by the program, as the argument has none. The block total must equal the
  // size of MESSAGES.DAT in 128-byte units.
  EXPECT_EQ(Read("out"), (root_ / "p").string() + "/: 50 messages, " +
                             std::to_string(fs::file_size(root_ / "p" / "MESSAGES.DAT") / 128) +
                             " blocks\n");
  PosixFileSystem host;
  for (const char* name : {"CONTROL.DAT", "MESSAGES.DAT", "001.NDX", "002.NDX", "NEWS",
                           "NEWFILES.DAT", "BLT-0.3"}) {
    std::uint32_t stamp = 0;
    ASSERT_EQ(host.GetStamp((root_ / "p" / name).string(), &stamp), kOk) << name;
    // For BLT-0.3 it is enough that a stamp can be read; its date is not compared.
    if (std::string(name) != "BLT-0.3") {
      EXPECT_EQ(FileStampText(stamp).date, "12-31-1999") << name;
      // The stamp's text stops at minutes, so 23:58:10 shows as 23:58.
      EXPECT_EQ(FileStampText(stamp).time, "23:58") << name;
    }
  }
  // One search across three lines also proves their order and their CR LF ends.
  EXPECT_NE(Read("p/CONTROL.DAT").find("1234,NORTH\r\n12-31-1999,23:58:10\r\nMARY JONES\r\n"),
            std::string::npos);
}

// The settings file the tool would write for a new BBS on that date, with
// the entries asked for: read back by the tool's own reader.
TEST_F(GeneratorRun, SettingsFileWithTheEntriesAskedFor) {
  ASSERT_EQ(Gen("settings " + Dir("DEMO.SET") +
                " --date 03-05-1994 --repack-days 0 --max-msgs 30000 --prompt-import N"
                " --prompt-repack N --prompt-news N --prompt-bulletins Y --delete-packet Y"),
            0);
  HostTestEnv t;
  BbsSettings settings;
  ASSERT_EQ(ReadBbsSettings(t.env, settings, (root_ / "DEMO.SET").string()), kOk);
  EXPECT_EQ(settings.LastRepackDay, DayNumber("03-05-1994"));
  EXPECT_EQ(settings.RepackIntervalDays, 0);
  EXPECT_EQ(settings.MaxMsgsPerConf, 30000);
  EXPECT_EQ(std::string({settings.PromptImport, settings.PromptRepack, settings.PromptDeleteNews,
                         settings.PromptDeleteBulletins, settings.DeletePacket}),
            "NNNYY");
  // The rest as in a new settings file.
  const BbsSettings defaults = DefaultBbsSettings(t.clock);
  EXPECT_EQ(settings.PurgeMsgDays, defaults.PurgeMsgDays);
  EXPECT_EQ(settings.OldRepliesConf, defaults.OldRepliesConf);
  EXPECT_EQ(settings.StampNewMsgs, defaults.StampNewMsgs);
  EXPECT_EQ(HostEntries(root_.string()), (std::vector<std::string>{"DEMO.SET", "err", "out"}));
}

TEST_F(GeneratorRun, BaseSizedInMegabytes) {
  ASSERT_EQ(Gen("base " + Dir("b") + " --megabytes 3 --conferences 5 --seed 4"), 0);
  const auto size = fs::file_size(root_ / "b" / "MESSAGES.DAT");
  EXPECT_GE(size, 3u << 20);
  // 3 megabytes are 3145728 bytes, or 24576 blocks. The file may run over that by fewer than 41
  // blocks, so it must stay below 3150976 bytes.
  EXPECT_LT(size, (3u << 20) + 41 * 128);
  // 001 and 005 are the ends of the five conferences asked for. 5000.NDX is expected although
  // --old-replies is not given, so it rests on the default key.
  for (const char* name : {"001.NDX", "005.NDX", "PERSONAL.NDX", "5000.NDX", "CONTROL.DAT"}) {
    EXPECT_TRUE(fs::is_regular_file(root_ / "b" / name)) << name;
  }
}

}  // namespace
}  // namespace tarnway
