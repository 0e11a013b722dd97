// The import stages on real directories: packets and databases packed and
// unpacked by Debian's zip and unzip, hostile names as unzip writes them, and
// a full disk made of a small tmpfs.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "archive/archiver_commands.h"
#include "config/arc_config.h"
#include "msgbase/control_file.h"
#include "msgbase/message_import.h"
#include "msgbase/packet_staging.h"
#include "msgbase/testing/packet_builder.h"
#include "platform/posix_environment.h"
#include "platform/posix_file_system.h"
#include "platform/posix_process_runner.h"
#include "platform/testing/fake_clock.h"
#include "platform/testing/fake_console.h"
#include "platform/testing/host_files.h"
#include "platform/testing/shell_command.h"
#include "platform/testing/temp_dir.h"
#include "platform/testing/tmpfs_mount.h"

namespace tarnway {
namespace {

namespace fs = std::filesystem;

// In the zip test both builders take this as the user's name, so a message to it is expected in
// PERSONAL.NDX and one from it in 5000.NDX.
const std::string kUser = "JOHN SMITH";

// A message takes one header block plus `text_blocks` blocks of text, so the default of 1 makes it
// 2 blocks long; the block numbers expected below count on this.
MessageSpec Msg(std::uint16_t conference, std::string to, std::string from, int text_blocks = 1) {
  MessageSpec m;
  m.conference = conference;
  m.to = std::move(to);
  m.from = std::move(from);
  m.text_blocks = text_blocks;
  m.body = "A message from " + m.from + " to " + m.to;
  return m;
}

// The message as the import stores it, stamped with the packet's date.
std::string Stored(const MessageSpec& m) { return StampedMessageBytes(m, "05-17-94", "21:30"); }

class ImportOnDiskTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = temp_.dir();
    for (const char* dir : {"down", "work", "packet", "base"}) fs::create_directory(root_ / dir);
  }

  std::string Dir(const char* name) const { return (root_ / name).string() + "/"; }

  TempDir temp_;
  fs::path root_;
  PosixFileSystem files_;
  // The clock stands at 2 June 1994, after the packet's 05-17-1994, so a message stamped from the
  // clock would differ from what Stored() expects.
  FakeClock clock_{{1994, 6, 2, 8, 5, 0}};
  FakeConsole console_;
  PosixProcessRunner runner_;
  PosixEnvironment environment_;
  Env env_{files_, clock_, console_, runner_, environment_};
};

TEST_F(ImportOnDiskTest, HostileNamesInAZipPacketReachNothingOutsideTheWorkDirectory) {
  const std::string work = Dir("work");
  const std::string down = Dir("down");

  // Beside the work directory: a file that "../NEWS" would name.
  WriteHostFile(root_ / "NEWS", "not the packet's");
  // Two days back, so that rewriting or touching the file would visibly move its time to the
  // present.
  const auto outside_time = fs::last_write_time(root_ / "NEWS") - std::chrono::hours(48);
  fs::last_write_time(root_ / "NEWS", outside_time);

  PacketBuilder p;
  // The control file names "../NEWS", which climbs out of the work directory, and two wildcard
  // patterns, which would take in other files if a step expanded them. BLT-1.5 is also in the
  // database, to show which copy wins.
  p.BbsId("ROCK")
      .UserName(kUser)
      .PacketDate("05-17-1994,21:30:45")
      .WelcomeNewsGoodbye("../NEWS", "*.*", "*.NDX")
      .Message(Msg(1, "ALL", "MARY"))
      .Message(Msg(1, kUser, "BOB", 2))
      .Message(Msg(2, "BOB", kUser))
      .File("BLT-1.5", "the packet's bulletin");
  ASSERT_EQ(p.WriteTo(files_, Dir("packet")), kOk);
  // Members under names that no MS-DOS file can have; unzip writes them.
  WriteHostFile(root_ / "packet" / "*.*", "star dot star");
  WriteHostFile(root_ / "packet" / "*.NDX", "star dot ndx");
  ASSERT_TRUE(RunShell("cd " + ShellQuote(Dir("packet")) + " && zip -qX " + ShellQuote(down + "ROCK.QWK") +
                 " -- *"));

  BaseBuilder base;
  base.UserName(kUser)
      .Message(Msg(1, kUser, "OLD"))
      .Message(Msg(2, "ALL", "OLD"))
      .File("BLT-1.5", "the database's bulletin")
      .File("BLT-2.0", "an older bulletin")
      .File("NEWS", "the database's news");
  ASSERT_EQ(base.WriteTo(files_, Dir("base")), kOk);
  ASSERT_TRUE(
      RunShell("cd " + ShellQuote(Dir("base")) + " && zip -qX " + ShellQuote(down + "ROCK.TWY") + " -- *"));

  // A run that was stopped between staging and restore left these.
  WriteHostFile(root_ / "work" / "MESSAGES.TMP", std::string(10 * kBlockSize, 'x'));
  // Neither archive has a message in conference 3, so a 003.NDX in the final listing would come
  // from this leftover.
  WriteHostFile(root_ / "work" / "003.IDX", NdxBytes({2, 4}));

  const ArcConfig config = DefaultArcConfig();
  // The packet must be unpacked and staged before the database, since both archives hold a
  // MESSAGES.DAT and a BLT-1.5 that go into the same directory.
  ASSERT_EQ(UnpackArchive(env_, config, down + "ROCK.QWK", work), kOk);
  // Shows that unzip did write a file of this name; the later checks would prove little without
  // it.
  ASSERT_EQ(ReadHostFile(root_ / "work" / "*.*"), "star dot star");
  PacketInfo packet;
  BbsSettings settings;
  ASSERT_EQ(ReadControlFile(env_, down, work, packet, settings), kOk);
  EXPECT_EQ(packet.BbsId, "ROCK");
  EXPECT_EQ(packet.NewsFile, "*.*");
  ASSERT_EQ(StagePacketFiles(env_, work, packet, settings.OldRepliesConf), kOk);
  // A run that stops here (a failed database unpack) never restores: the
  // file beside the work directory must not have been moved into it.
  EXPECT_EQ(ReadHostFile(root_ / "NEWS"), "not the packet's");
  EXPECT_FALSE(fs::exists(root_ / "work" / "WELCOME.TMP"));
  ASSERT_EQ(UnpackArchive(env_, config, down + "ROCK.TWY", work), kOk);
  ASSERT_EQ(ImportMessages(env_, work, settings, packet), kOk);
  ASSERT_EQ(RestorePacketFiles(env_, work, packet), kOk);

  // Nothing beside the work directory was renamed, erased or re-dated.
  EXPECT_EQ(ReadHostFile(root_ / "NEWS"), "not the packet's");
  EXPECT_EQ(fs::last_write_time(root_ / "NEWS"), outside_time);
  EXPECT_EQ(HostEntries(root_), (std::vector<std::string>{"NEWS", "base", "down", "packet", "work"}));
  EXPECT_EQ(HostEntries(root_ / "down"),
            (std::vector<std::string>{"ROCK.QWK", "ROCK.SET", "ROCK.TWY"}));

  // The database, merged: the stale leftovers played no part.
  const auto& m = p.messages();
  // The first new header goes in the block after the base's last one. The messages take 2, 3 and 2
  // blocks, so their headers lie at next, next + 2 and next + 5.
  const std::int32_t next = base.BlockCount() + 1;
  EXPECT_EQ(ReadHostFile(root_ / "work" / "MESSAGES.DAT"),
            base.MessagesDat() + Stored(m[0]) + Stored(m[1]) + Stored(m[2]));
  EXPECT_EQ(ReadHostFile(root_ / "work" / "001.NDX"), NdxBytes({next + 2, next}) + base.Ndx(1));
  EXPECT_EQ(ReadHostFile(root_ / "work" / "002.NDX"), NdxBytes({next + 5}) + base.Ndx(2));
  EXPECT_EQ(ReadHostFile(root_ / "work" / "PERSONAL.NDX"), NdxBytes({next + 2}) + base.PersonalNdx());
  // The user's own message is stored once but indexed twice, here and in 002.NDX, with the same
  // block number.
  EXPECT_EQ(ReadHostFile(root_ / "work" / "5000.NDX"), NdxBytes({next + 5}));
  EXPECT_EQ(ReadHostFile(root_ / "work" / "BLT-1.5"), "the packet's bulletin");
  EXPECT_EQ(ReadHostFile(root_ / "work" / "BLT-2.0"), "an older bulletin");
  // The packet's news name was the pattern *.*, so no packet file takes the place of the
  // database's NEWS.
  EXPECT_EQ(ReadHostFile(root_ / "work" / "NEWS"), "the database's news");
  EXPECT_NE(ReadHostFile(root_ / "work" / "CONTROL.DAT").find("\r\n5000\r\nO_REPLIES\r\n"),
            std::string::npos);
  EXPECT_EQ(ReadHostFile(root_ / "work" / "*.*"), "star dot star");
  EXPECT_EQ(ReadHostFile(root_ / "work" / "*.NDX"), "star dot ndx");
  // The whole listing is compared, so a staged .TMP file or an index made from the stale 003.IDX
  // would fail it.
  EXPECT_EQ(HostEntries(root_ / "work"),
            (std::vector<std::string>{"*.*", "*.NDX", "001.NDX", "002.NDX", "5000.NDX", "BLT-1.5",
                                   "BLT-2.0", "CONTROL.DAT", "MESSAGES.DAT", "NEWS",
                                   "PERSONAL.NDX"}));
}

// A small tmpfs stands for a full disk.
TEST_F(ImportOnDiskTest, AFullDiskStopsTheImportWithWriteError) {
  const fs::path mount_point = root_ / "full";
  fs::create_directory(mount_point);
  const TmpfsMount disk(mount_point, "256k");
  if (!disk.mounted()) {
    GTEST_SKIP() << "cannot mount a small tmpfs (" << disk.error()
                 << "); the full-disk test needs root";
  }
  const std::string work = mount_point.string() + "/";

  PacketInfo packet;
  packet.BbsId = "ROCK";
  packet.UserName = kUser;
  packet.PacketDate = "05-17-1994";
  packet.PacketTime = "21:30:45";
  BbsSettings settings = DefaultBbsSettings(clock_);

  // About 90 KiB of database and 100 KiB of packet: the new blocks do not fit.
  PacketBuilder p;
  BaseBuilder base;
  // Each side gets 100 messages of 7 blocks, one header and six of text: 700 blocks of 128 bytes,
  // about 88 KiB. The staged packet and the base fill some 175 of the 256 KiB, and appending the
  // packet needs another 88.
  for (int i = 0; i < 100; ++i) {
    // The remainders spread the messages over conferences 1 to 3 (34, 33 and 33 of them), so each
    // index has old records to lose.
    const auto conference = static_cast<std::uint16_t>(1 + i % 3);
    p.Message(Msg(conference, i % 10 ? "ALL" : kUser, "MARY", 6));
    base.Message(Msg(conference, i % 9 ? "ALL" : kUser, "OLD", 6));
  }
  ASSERT_EQ(p.WriteTo(files_, work), kOk);
  // Staging must come before the base is written, because both builders write a MESSAGES.DAT into
  // this one directory.
  ASSERT_EQ(StagePacketFiles(env_, work, packet, settings.OldRepliesConf), kOk);
  ASSERT_EQ(base.WriteTo(files_, work), kOk);

  const Status status = ImportMessages(env_, work, settings, packet);
  // The results are copied into strings before the mount goes, since its files cannot be reached
  // by name afterwards.
  const std::string messages = ReadHostFile(mount_point / "MESSAGES.DAT");
  std::string indexes[3];
  for (int c = 0; c < 3; ++c) {
    indexes[c] = ReadHostFile(mount_point / ConferenceIndexName(static_cast<std::uint16_t>(1 + c)));
  }
  const std::string personal = ReadHostFile(mount_point / "PERSONAL.NDX");
  // MNT_DETACH unhooks the mount at once even if something still uses it. It comes before the
  // checks because a failed ASSERT leaves the test early.
  umount2(mount_point.c_str(), MNT_DETACH);

  EXPECT_EQ(status, kDiskWriteError);
  EXPECT_NE(console_.output().find("Error in "), std::string::npos) << console_.output();
  // The stored records are all still there, behind whatever was added.
  EXPECT_EQ(messages.substr(0, base.MessagesDat().size()), base.MessagesDat());
  for (int c = 0; c < 3; ++c) {
    const auto conference = static_cast<std::uint16_t>(1 + c);
    const std::string old = base.Ndx(conference);
    // The sizes are unsigned, so without this check a shorter index would make the subtraction
    // below wrap around. New records go in front, hence the old ones are looked for at the end,
    // however many were added before the disk filled.
    ASSERT_GE(indexes[c].size(), old.size());
    EXPECT_EQ(indexes[c].substr(indexes[c].size() - old.size()), old) << ConferenceIndexName(conference);
  }
  ASSERT_GE(personal.size(), base.PersonalNdx().size());
  EXPECT_EQ(personal.substr(personal.size() - base.PersonalNdx().size()), base.PersonalNdx());
}

}  // namespace
}  // namespace tarnway
