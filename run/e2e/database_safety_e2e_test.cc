// The stored database survives every failure of a run: a packer that fails
// or writes nothing, a full disk while packing, importing or repacking, a
// damaged database archive, a read-only one, and a packet that lies in the
// work directory. Each time the database archive is byte for byte what it
// was, the packet is still there and unmarked, and the exit code says why.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/testing/noise.h"
#include "platform/testing/tmpfs_mount.h"
#include "run/e2e/fixtures.h"
#include "run/e2e/sandbox.h"

namespace tarnway::e2e {
namespace {

using Names = std::vector<std::string>;

#define SKIP_UNLESS_MOUNTED(m)                                                           \
  if (!(m).mounted())                                                                    \
  GTEST_SKIP() << "a small tmpfs cannot be mounted here (mount needs root): " << (m).error()

// DayPacket with eight more messages in conference 001, 32 KiB of noise each.
PacketBuilder BigPacket(const std::string& date, const std::string& tag) {
  PacketBuilder packet = DayPacket(date, tag);
  const std::string short_date = date.substr(0, 6) + date.substr(8, 2);
  for (int i = 0; i < 8; ++i) {
    packet.Message({.conference = 1, .subject = tag + " big " + std::to_string(i),
                    .date = short_date, .body = Noise(32 * 1024, static_cast<std::uint32_t>(i + 1))});
  }
  return packet;
}

class DatabaseSafetyE2eTest : public ::testing::Test {
 protected:
  // Imports `packet` of 03-05-2026 with `settings`, leaving DEMO.TWY and
  // DEMO.SET in the packet directory and an empty work directory.
  void StoreBase(const PacketBuilder& packet, const BbsSettings& settings) {
    box_.WriteSettings(kBbs, settings);
    const std::string path = box_.MakeZipPacket(packet, box_.down() + "DAY1.QWK");
    const RunResult run = box_.Run({path, box_.work()});
    ASSERT_EQ(run.exit_code, 0) << Describe(run);
    std::filesystem::remove(path);
    box_.ClearWork();
    stored_ = ReadFile(box_.down() + "DEMO.TWY");
    ASSERT_FALSE(stored_.empty());
  }

  // Settings that would delete the packet after a successful import.
  static BbsSettings Deleting(const std::string& last_repack = "03-05-2026", int interval = 7) {
    BbsSettings settings = QuietSettings(last_repack, interval);
    settings.DeletePacket = 'Y';
    return settings;
  }

  std::string NewPacket(const PacketBuilder& packet) {
    const std::string path = box_.MakeZipPacket(packet, box_.down() + "DEMO.QWK");
    packet_names_ = ZipNames(path);
    return path;
  }

  // What every failure must leave: the old database archive, the packet as
  // it came, no pending archive, the settings as they were.
  void ExpectNothingLost(const std::string& settings_before) {
    EXPECT_EQ(ReadFile(box_.down() + "DEMO.TWY"), stored_) << "the stored database changed";
    EXPECT_EQ(ZipNames(box_.down() + "DEMO.QWK"), packet_names_)
        << "the packet was deleted or marked";
    EXPECT_FALSE(Exists(box_.down() + "DEMO.TWY.NEW"));
    EXPECT_EQ(ReadFile(box_.down() + "DEMO.SET"), settings_before);
  }

  Sandbox box_;
  std::string stored_;
  Names packet_names_;
};

TEST_F(DatabaseSafetyE2eTest, PacketInTheWorkDirectoryIsRefusedBeforeAnythingChanges) {
  StoreBase(DayPacket("03-05-2026", "D1"), Deleting());
  const std::string packet = NewPacket(DayPacket("03-07-2026", "D3"));
  std::filesystem::create_directory_symlink(box_.down(), box_.root() + "link");
  const std::string settings = ReadFile(box_.down() + "DEMO.SET");
  const struct {
    const char* what;
    std::string cwd;
    std::vector<std::string> args;
  } kCases[] = {
      {"one argument naming a packet here", box_.down(), {"DEMO.QWK"}},
      {"the packet directory as work directory", box_.work(), {packet, box_.down()}},
      {"the same directory by another text", box_.root(), {"down/DEMO.QWK", "./down/../down"}},
      {"the same directory through a link", box_.work(), {packet, box_.root() + "link/"}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    const Names before = ListDir(box_.down());
    RunOptions options;
    options.cwd = c.cwd;
    options.args = c.args;
    options.date = "2026-03-07 12:00:00";
    const RunResult run = box_.Run(options);
    EXPECT_EQ(run.exit_code, 13) << Describe(run);
    EXPECT_NE(run.err.find("separate work directory"), std::string::npos) << run.err;
    EXPECT_EQ(ListDir(box_.down()), before);
    ExpectNothingLost(settings);
  }

  // Archives that are only unpacked may be unpacked where they lie.
  box_.MakeZip({{"DEMO.MSG", "my reply"}}, box_.down() + "DEMO.REP");
  RunOptions options;
  options.cwd = box_.down();
  options.args = {"DEMO.REP"};
  const RunResult run = box_.Run(options);
  EXPECT_EQ(run.exit_code, 0) << Describe(run);
  EXPECT_EQ(ReadFile(box_.down() + "DEMO.MSG"), "my reply");
}

TEST_F(DatabaseSafetyE2eTest, FailedPackerLeavesTheOldArchive) {
  StoreBase(DayPacket("03-05-2026", "D1"), Deleting());
  WriteFile(box_.bin() + "partial",
            "#!/bin/sh\nprintf 'PK\\003\\004partial' > \"$1\"\nexit 3\n");
  WriteFile(box_.bin() + "killed", "#!/bin/sh\nprintf 'PK' > \"$1\"\nkill -9 $$\n");
  // Info-ZIP zip on a full disk: a write lost, the exit code still 0.
  WriteFile(box_.bin() + "lossy",
            "#!/bin/sh\nzip -j0qr \"$1\" \"$2\" || exit $?\n"
            "size=$(stat -c %s \"$1\"); half=$((size / 2))\n"
            "{ head -c $half \"$1\"; tail -c +$((half + 101)) \"$1\"; } > \"$1.cut\"\n"
            "mv \"$1.cut\" \"$1\"\n");
  chmod((box_.bin() + "partial").c_str(), 0755);
  chmod((box_.bin() + "killed").c_str(), 0755);
  chmod((box_.bin() + "lossy").c_str(), 0755);
  const std::string settings = ReadFile(box_.down() + "DEMO.SET");
  const struct {
    const char* what;
    std::string packer;
    const char* err;
  } kCases[] = {
      {"exits non-zero after writing part of an archive", box_.bin() + "partial %1 %2.",
       "exit code 3"},
      {"is killed after writing part of an archive", box_.bin() + "killed %1 %2.", "signal 9"},
      {"ends well but writes nothing", "true %1 %2.", "wrote no archive"},
      {"ends well but loses bytes of the archive", box_.bin() + "lossy %1 %2.",
       "wrote a damaged archive"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    ArcConfig config = DefaultArcConfig();
    config.DatabasePacker = c.packer;
    box_.WriteConfig(config);
    const std::string packet = NewPacket(DayPacket("03-07-2026", "D3"));
    box_.ClearWork();
    const RunResult run = box_.Run({packet, box_.work()}, "2026-03-07 12:00:00");
    EXPECT_EQ(run.exit_code, 251) << Describe(run);
    EXPECT_NE(run.err.find(c.err), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("tarnway: packing the database archive"), std::string::npos)
        << run.err;
    ExpectNothingLost(settings);
  }
}

TEST_F(DatabaseSafetyE2eTest, FullDiskWhilePackingLeavesTheOldArchive) {
  TmpfsMount mount(box_.down(), "384k");
  SKIP_UNLESS_MOUNTED(mount);
  StoreBase(DayPacket("03-05-2026", "D1"), Deleting());
  const std::string settings = ReadFile(box_.down() + "DEMO.SET");
  // The packet fits beside the old archive; the new archive does not.
  const std::string packet = NewPacket(BigPacket("03-07-2026", "D3"));
  const RunResult run = box_.Run({packet, box_.work()}, "2026-03-07 12:00:00");
  EXPECT_EQ(run.exit_code, 251) << Describe(run);
  EXPECT_NE(run.err.find("tarnway: packing the database archive " + box_.down() +
                         "DEMO.TWY failed: the database packer /usr/bin/zip failed with exit "
                         "code 14: disk full or write error\n"),
            std::string::npos)
      << run.err;
  ExpectNothingLost(settings);
  // Nothing pending is left; the lock file stays for the next run.
  EXPECT_EQ(ListDir(box_.down()), (Names{"DEMO.LCK", "DEMO.QWK", "DEMO.SET", "DEMO.TWY"}));
}

TEST_F(DatabaseSafetyE2eTest, FullDiskWhileImportingStopsBeforeThePacking) {
  StoreBase(DayPacket("03-05-2026", "D1"), Deleting());
  const std::string settings = ReadFile(box_.down() + "DEMO.SET");
  const std::string packet = NewPacket(BigPacket("03-07-2026", "D3"));
  // The packet's 256 KiB of messages fit in the work directory once, not twice.
  TmpfsMount mount(box_.work(), "384k");
  SKIP_UNLESS_MOUNTED(mount);
  const RunResult run = box_.Run({packet, box_.work()}, "2026-03-07 12:00:00");
  EXPECT_EQ(run.exit_code, 101) << Describe(run);
  EXPECT_NE(run.err.find("tarnway: importing the messages"), std::string::npos) << run.err;
  ExpectNothingLost(settings);
}

// On a full disk unzip asks "Continue? (y/n/^C)". Run on the reader's
// terminal, the run still fails at once: the archivers read no key from it.
TEST_F(DatabaseSafetyE2eTest, FullDiskWhileUnpackingOnATerminalFailsAtOnce) {
  StoreBase(BigPacket("03-05-2026", "D1"), Deleting());
  const std::string settings = ReadFile(box_.down() + "DEMO.SET");
  const std::string packet = NewPacket(DayPacket("03-07-2026", "D3"));
  // The packet fits in the work directory, the stored base does not.
  TmpfsMount mount(box_.work(), "128k");
  SKIP_UNLESS_MOUNTED(mount);
  RunOptions options;
  options.args = {packet, box_.work()};
  options.date = "2026-03-07 12:00:00";
  options.pty = true;
  options.timeout = std::chrono::seconds(20);
  const RunResult run = box_.Run(options);
  EXPECT_EQ(run.exit_code, 251) << "the run waited for a key: " << Describe(run);
  EXPECT_NE(run.err.find("write error (disk full?)"), std::string::npos) << Describe(run);
  EXPECT_NE(run.err.find("tarnway: unpacking the database archive"), std::string::npos)
      << run.err;
  ExpectNothingLost(settings);
}

TEST_F(DatabaseSafetyE2eTest, FullDiskWhileRepackingStopsBeforeThePacking) {
  // A base of young messages that every run repacks.
  StoreBase(BigPacket("03-05-2026", "D1"), Deleting("03-05-2026", 0));
  const std::string settings = ReadFile(box_.down() + "DEMO.SET");
  const std::string packet = NewPacket(DayPacket("03-06-2026", "D2"));
  // The base fits in the work directory once, not twice.
  TmpfsMount mount(box_.work(), "384k");
  SKIP_UNLESS_MOUNTED(mount);
  const RunResult run = box_.Run({packet, box_.work()}, "2026-03-06 12:00:00");
  EXPECT_EQ(run.exit_code, 101) << Describe(run);
  EXPECT_NE(run.err.find("tarnway: repacking the message base"), std::string::npos) << run.err;
  ExpectNothingLost(settings);
}

TEST_F(DatabaseSafetyE2eTest, DamagedDatabaseArchiveStopsBeforeTheImport) {
  StoreBase(DayPacket("03-05-2026", "D1"), Deleting());
  const std::string good = stored_;
  std::string flipped = good;
  const std::size_t text = flipped.find("Text of D1 news");
  ASSERT_NE(text, std::string::npos) << "the database packer stores without compression";
  flipped[text] ^= 0x20;
  const struct {
    const char* what;
    std::string archive;
    int exit_code;
  } kCases[] = {
      {"cut in half", good.substr(0, good.size() / 2), 251},
      {"a byte of a stored file changed", flipped, 251},
      {"no archive at all", "Not an archive\r\n", 255},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    WriteFile(box_.down() + "DEMO.TWY", c.archive);
    stored_ = c.archive;
    const std::string settings = ReadFile(box_.down() + "DEMO.SET");
    const std::string packet = NewPacket(DayPacket("03-07-2026", "D3"));
    box_.ClearWork();
    const RunResult run = box_.Run({packet, box_.work()}, "2026-03-07 12:00:00");
    EXPECT_EQ(run.exit_code, c.exit_code) << Describe(run);
    EXPECT_NE(run.err.find("tarnway: unpacking the database archive"), std::string::npos)
        << run.err;
    EXPECT_EQ(Count(run.console, "Updating Message Base"), 0) << run.console;
    ExpectNothingLost(settings);
  }
}

TEST_F(DatabaseSafetyE2eTest, DatabaseArchiveThatCannotBeReplacedStays) {
  StoreBase(DayPacket("03-05-2026", "D1"), Deleting());
  const std::string settings = ReadFile(box_.down() + "DEMO.SET");

  // A read-only archive is unpacked and the import runs, but the new
  // archive is never renamed over it.
  chmod((box_.down() + "DEMO.TWY").c_str(), 0444);
  NewPacket(DayPacket("03-07-2026", "D3"));
  RunResult run = box_.Run({box_.down() + "DEMO.QWK", box_.work()}, "2026-03-07 12:00:00");
  EXPECT_EQ(run.exit_code, 5) << Describe(run);
  EXPECT_NE(run.err.find("tarnway: packing the database archive"), std::string::npos) << run.err;
  EXPECT_TRUE(Exists(box_.work() + "MESSAGES.DAT"));
  ExpectNothingLost(settings);
  chmod((box_.down() + "DEMO.TWY").c_str(), 0644);
  box_.ClearWork();

  // A directory in the archive's place is no archive to unpack, and the new
  // archive cannot be renamed over it.
  std::filesystem::remove(box_.down() + "DEMO.TWY");
  std::filesystem::create_directory(box_.down() + "DEMO.TWY");
  stored_.clear();
  box_.ClearWork();
  run = box_.Run({box_.down() + "DEMO.QWK", box_.work()}, "2026-03-07 12:00:00");
  EXPECT_EQ(run.exit_code, 5) << Describe(run);
  EXPECT_NE(run.err.find("tarnway: packing the database archive"), std::string::npos) << run.err;
  EXPECT_TRUE(std::filesystem::is_directory(box_.down() + "DEMO.TWY"));
  ExpectNothingLost(settings);
}

TEST_F(DatabaseSafetyE2eTest, NewArchiveHoldsNothingOfTheOldOne) {
  BbsSettings settings = Deleting();
  settings.PurgeBulletinDays = 5;
  StoreBase(DayPacket("03-05-2026", "D1"), settings);
  ASSERT_EQ(ZipNames(box_.down() + "DEMO.TWY").size(), 9u);
  // What an interrupted run may have left under the pending name.
  box_.MakeZip({{"STALE.TXT", "left over"}}, box_.down() + "DEMO.TWY.NEW");

  // On 03-12-2026 the day-1 bulletin is 7 days old and is aged out.
  const std::string packet = NewPacket(DayPacket("03-12-2026", "D8"));
  const RunResult run = box_.Run({packet, box_.work()}, "2026-03-12 12:00:00");
  ASSERT_EQ(run.exit_code, 0) << Describe(run);
  EXPECT_FALSE(Exists(box_.work() + "BLT-D1"));
  EXPECT_EQ(ZipNames(box_.down() + "DEMO.TWY"), ListDir(box_.work()));
  EXPECT_FALSE(Exists(box_.down() + "DEMO.TWY.NEW"));
  EXPECT_FALSE(Exists(packet));
}

}  // namespace
}  // namespace tarnway::e2e
