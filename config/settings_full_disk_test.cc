// The settings and configuration files on a file system that is full: a
// small tmpfs, which needs root to mount.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "config/arc_config.h"
#include "config/bbs_settings.h"
#include "platform/posix_file_system.h"
#include "platform/testing/fake_clock.h"
#include "platform/testing/fake_console.h"
#include "platform/testing/fake_environment.h"
#include "platform/testing/recording_runner.h"
#include "platform/testing/temp_dir.h"

namespace tarnway {
namespace {

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

std::size_t EntryCount(const std::string& dir) {
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir)) ++count;
  return count;
}

class SettingsFullDiskTest : public ::testing::Test {
 protected:
  void SetUp() override {
    disk_ = temp_.dir() + "disk";
    ASSERT_EQ(mkdir(disk_.c_str(), 0755), 0);
    // A mount namespace of this process's own, so that nothing stays
    // mounted on the host if the test dies.
    if (unshare(CLONE_NEWNS) == 0) {
      (void)mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr);
    }
    if (mount("tmpfs", disk_.c_str(), "tmpfs", 0, "size=64k") != 0) {
      GTEST_SKIP() << "cannot mount a 64 KiB tmpfs (" << std::strerror(errno)
                   << "); the full-disk tests need root";
    }
    mounted_ = true;
    disk_ += "/";
  }
  void TearDown() override {
    if (mounted_) umount2(disk_.c_str(), MNT_DETACH);
  }

  // Takes every byte that is left.
  void FillDisk() {
    std::unique_ptr<File> file;
    ASSERT_EQ(fs_.Open(disk_ + "FILLER", OpenMode::kCreate, &file), kOk);
    const std::string block(1024, 'f');
    while (file->Write(block.data(), block.size()) == kOk) {
    }
    const std::string byte(1, 'f');
    while (file->Write(byte.data(), 1) == kOk) {
    }
    (void)file->Close();
  }

  TempDir temp_;
  std::string disk_;
  bool mounted_ = false;
  PosixFileSystem fs_;
  FakeClock clock_{{1994, 3, 5, 12, 0, 0}};
  FakeConsole console_;
  RecordingRunner runner_;
  FakeEnvironment environment_;
  Env env_{fs_, clock_, console_, runner_, environment_};
};

TEST_F(SettingsFullDiskTest, RewriteOnAFullDiskLeavesTheOldFileWhole) {
  const std::string path = disk_ + "MYBBS.SET";
  WriteDefaultBbsSettings(env_, path);
  const std::string old_file = ReadAll(path);
  ASSERT_NE(old_file.find("03-05-1994"), std::string::npos);
  FillDisk();

  BbsSettings settings = DefaultBbsSettings(clock_);
  settings.LastRepackDate = "03-12-1994";
  settings.ExtraConfRules = std::string(200, 'r');
  WriteBbsSettings(env_, settings, path);
  EXPECT_EQ(ReadAll(path), old_file);
  EXPECT_EQ(EntryCount(disk_), 2u);  // the settings file and the filler

  // With room again, the same write goes through.
  ASSERT_EQ(fs_.Remove(disk_ + "FILLER"), kOk);
  WriteBbsSettings(env_, settings, path);
  EXPECT_NE(ReadAll(path).find("03-12-1994\r\n"), std::string::npos);
  EXPECT_EQ(EntryCount(disk_), 1u);
}

TEST_F(SettingsFullDiskTest, DefaultConfigurationOnAFullDisk) {
  FillDisk();
  const std::string path = disk_ + "tarnway.CFG";
  ArcConfig config;
  ReadArcConfig(env_, config, path);
  // No cut-off file is left to be read by later runs; this run goes on with
  // the built-in values.
  EXPECT_EQ(EntryCount(disk_), 1u);
  EXPECT_EQ(config.ZipUnpacker, DefaultArcConfig().ZipUnpacker);
  EXPECT_EQ(config.DatabasePacker, DefaultArcConfig().DatabasePacker);
}

}  // namespace
}  // namespace tarnway
