// The readers and writers on the host's own file system: real files, and a
// real full disk (a small tmpfs, mounted when the tests run as root).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "msgbase/buffered_writers.h"
#include "msgbase/msg_reader.h"
#include "platform/posix_file_system.h"
#include "platform/testing/fake_console.h"
#include "platform/testing/host_files.h"
#include "platform/testing/recording_file_system.h"
#include "platform/testing/temp_dir.h"
#include "platform/testing/tmpfs_mount.h"

namespace tarnway {
namespace {

Block TestBlock(int n) {
  Block block{};
  block.fill(static_cast<std::uint8_t>(n * 7));
  const std::string tag = "MSG " + std::to_string(n);
  std::copy(tag.begin(), tag.end(), block.begin());
  return block;
}

class RecordFilesTest : public ::testing::Test {
 protected:
  // A tmpfs of `kib` KiB in the test directory; false when it cannot be had.
  bool MountSmallDisk(int kib) {
    mount_dir_ = dir_ + "disk/";
    std::filesystem::create_directory(mount_dir_);
    disk_.emplace(mount_dir_, std::to_string(kib) + "k");
    return disk_->mounted();
  }

  TempDir temp_;
  PosixFileSystem host_;
  RecordingFileSystem fs_{host_};
  FakeConsole console_;
  const std::string dir_ = temp_.dir();
  std::string mount_dir_;
  std::optional<TmpfsMount> disk_;
};

TEST_F(RecordFilesTest, WhatTheWritersPutDownTheReadersGiveBack) {
  const std::string messages = dir_ + "MESSAGES.DAT";
  const std::string index = dir_ + "001.NDX";
  const int kCount = 1000;
  {
    std::unique_ptr<File> msg_file, ndx_file;
    ASSERT_EQ(fs_.Open(messages, OpenMode::kCreate, &msg_file), kOk);
    ASSERT_EQ(fs_.Open(index, OpenMode::kCreate, &ndx_file), kOk);
    FBuf blocks(console_);
    IBuf records(console_);
    // The index lists the blocks from the last to the first.
    for (int n = 1; n <= kCount; ++n) {
      blocks.BufWrite(*msg_file, TestBlock(n));
      records.BufIWrite(*ndx_file, MakeNdxRecord(kCount + 1 - n));
    }
    blocks.CloseBuf(*msg_file);
    records.CloseIBuf(*ndx_file);
    EXPECT_EQ(blocks.status(), kOk);
    EXPECT_EQ(records.status(), kOk);
    ASSERT_EQ(msg_file->Close(), kOk);
    ASSERT_EQ(ndx_file->Close(), kOk);
  }
  EXPECT_EQ(std::filesystem::file_size(messages), kCount * kBlockSize);
  ASSERT_EQ(CountBlocks(fs_, messages), kCount);
  ASSERT_EQ(CountNdxRecords(fs_, index), kCount);

  MsgReader msg_reader(fs_, console_);
  NdxReader ndx_reader(fs_, console_);
  msg_reader.OpenMsgReader(messages);
  ndx_reader.OpenNdxReader(index);
  for (int n = 1; n <= kCount; ++n) {
    std::int32_t block_number = 0;
    ASSERT_TRUE(ndx_reader.ReadNdx(n, &block_number));
    ASSERT_EQ(block_number, kCount + 1 - n);
    Block block{};
    ASSERT_TRUE(msg_reader.ReadBlock(block_number, &block));
    ASSERT_EQ(block, TestBlock(block_number)) << block_number;
  }
  Block block{};
  EXPECT_FALSE(msg_reader.ReadBlock(kCount + 1, &block));
  EXPECT_EQ(msg_reader.CloseMsgReader(), kOk);
  EXPECT_EQ(ndx_reader.CloseNdxReader(), kOk);
  // Backwards through three chunks: 801-1000, 401-800, 1-400.
  EXPECT_EQ(fs_.calls(index).reads.size(), 3u);
  EXPECT_EQ(fs_.calls(messages).reads.size(), 3u);
  EXPECT_EQ(console_.output(), "");
}

TEST_F(RecordFilesTest, ABatchLostOnAFullDiskIsReportedAndRemembered) {
  if (!MountSmallDisk(128)) GTEST_SKIP() << "no tmpfs (the test needs root)";
  const std::string filler = mount_dir_ + "FILLER";
  std::ofstream(filler) << std::string(96 * 1024, 'f');  // leaves 32 KiB free

  const std::string messages = mount_dir_ + "MESSAGES.DAT";
  std::unique_ptr<File> file;
  ASSERT_EQ(fs_.Open(messages, OpenMode::kCreate, &file), kOk);
  FBuf blocks(console_);
  for (int n = 1; n <= 401; ++n) blocks.BufWrite(*file, TestBlock(n));  // batch 1 does not fit
  EXPECT_EQ(console_.output(), "Error in BufWrite\n");
  EXPECT_NE(blocks.status(), kOk);

  std::filesystem::remove(filler);  // room again: the next batches go down
  for (int n = 402; n <= 801; ++n) blocks.BufWrite(*file, TestBlock(n));
  blocks.CloseBuf(*file);
  ASSERT_EQ(file->Close(), kOk);
  EXPECT_EQ(console_.output(), "Error in BufWrite\n");
  EXPECT_NE(blocks.status(), kOk);

  // Whatever part of batch 1 fitted comes first; records 401 to 801 end the file.
  const std::string data = ReadHostFile(messages);
  ASSERT_GE(data.size(), 401 * kBlockSize);
  ASSERT_LT(data.size(), 801 * kBlockSize);
  const std::size_t tail = data.size() - 401 * kBlockSize;
  for (int n = 401; n <= 801; ++n) {
    const Block expected = TestBlock(n);
    ASSERT_EQ(data.compare(tail + (n - 401) * kBlockSize, kBlockSize,
                           reinterpret_cast<const char*>(expected.data()), kBlockSize),
              0)
        << n;
  }
}

}  // namespace
}  // namespace tarnway
