// The settings and configuration files on a file system that is full: a
// small tmpfs, which needs root to mount.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <memory>
#include <optional>
#include <string>

#include "config/arc_config.h"
#include "config/bbs_settings.h"
#include "platform/testing/host_files.h"
#include "platform/testing/host_test_env.h"
#include "platform/testing/temp_dir.h"
#include "platform/testing/tmpfs_mount.h"

namespace tarnway {
namespace {

class SettingsFullDiskTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The disk is the user's configuration directory as well.
    disk_ = temp_.dir() + "tarnway";
    ASSERT_EQ(mkdir(disk_.c_str(), 0755), 0);
    disk_mount_.emplace(disk_, "64k");
    if (!disk_mount_->mounted()) {
      GTEST_SKIP() << "cannot mount a 64 KiB tmpfs (" << disk_mount_->error()
                   << "); the full-disk tests need root";
    }
    disk_ += "/";
  }

  // Takes every byte that is left.
  void FillDisk() {
    std::unique_ptr<File> file;
    ASSERT_EQ(t_.fs.Open(disk_ + "FILLER", OpenMode::kCreate, &file), kOk);
    const std::string block(1024, 'f');
    while (file->Write(block.data(), block.size()) == kOk) {
    }
    const std::string byte(1, 'f');
    while (file->Write(byte.data(), 1) == kOk) {
    }
    file->Close().IgnoreError();
  }

  TempDir temp_;
  std::string disk_;
  std::optional<TmpfsMount> disk_mount_;
  HostTestEnv t_;  // its clock at 03-05-1994 12:00
};

TEST_F(SettingsFullDiskTest, RewriteOnAFullDiskLeavesTheOldFileWhole) {
  const std::string path = disk_ + "MYBBS.SET";
  WriteDefaultBbsSettings(t_.env, path);
  const std::string old_file = ReadHostFile(path);
  ASSERT_NE(old_file.find("03-05-1994"), std::string::npos);
  FillDisk();

  BbsSettings settings = DefaultBbsSettings(t_.clock);
  settings.LastRepackDate = "03-12-1994";
  settings.ExtraConfRules = std::string(200, 'r');
  EXPECT_EQ(WriteBbsSettings(t_.env, settings, path), kDiskWriteError);
  EXPECT_EQ(ReadHostFile(path), old_file);
  EXPECT_EQ(HostEntries(disk_).size(), 2u);  // the settings file and the filler

  // With room again, the same write goes through.
  ASSERT_EQ(t_.fs.Remove(disk_ + "FILLER"), kOk);
  EXPECT_EQ(WriteBbsSettings(t_.env, settings, path), kOk);
  EXPECT_NE(ReadHostFile(path).find("03-12-1994\r\n"), std::string::npos);
  EXPECT_EQ(HostEntries(disk_).size(), 1u);
}

TEST_F(SettingsFullDiskTest, DefaultConfigurationOnAFullDisk) {
  FillDisk();
  t_.environment.Set("XDG_CONFIG_HOME", temp_.dir());
  ArcConfig config;
  LoadArcConfig(t_.env, config);
  // No cut-off file is left to be read by later runs; this run goes on with
  // the built-in values.
  EXPECT_EQ(HostEntries(disk_).size(), 1u);
  EXPECT_EQ(config.ZipUnpacker, DefaultArcConfig().ZipUnpacker);
  EXPECT_EQ(config.DatabasePacker, DefaultArcConfig().DatabasePacker);
}

}  // namespace
}  // namespace tarnway
