#include "platform/testing/memory_file_system.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace tarnway {
namespace {

// The double's full disk must behave as a real one: bytes written over old
// ones need no new room, and what does not fit is cut and reported as 101.
TEST(MemoryFileSystemTest, AFullDiskStillTakesWritesOverOldBytes) {
  MemoryFileSystem fs;
  fs.WriteFile("MESSAGES.DAT", std::string(100, 'o'));
  fs.SetCapacity(110);
  std::unique_ptr<File> file;
  ASSERT_EQ(fs.Open("MESSAGES.DAT", OpenMode::kReadWrite, &file), kOk);

  ASSERT_EQ(file->Seek(0), kOk);
  EXPECT_EQ(file->Write(std::string(100, 'n').data(), 100), kOk);
  ASSERT_EQ(file->Seek(95), kOk);
  EXPECT_EQ(file->Write(std::string(20, 't').data(), 20), kDiskWriteError);
  EXPECT_EQ(fs.ReadFile("MESSAGES.DAT"), std::string(95, 'n') + std::string(15, 't'));
  EXPECT_EQ(file->Write("x", 1), kDiskWriteError);
}

TEST(MemoryFileSystemTest, RenameFailsOnAMissingSourceOrAnExistingTarget) {
  using Names = std::vector<std::string>;
  MemoryFileSystem fs;
  fs.WriteFile("A.NDX", "a");
  fs.WriteFile("B.NDX", "b");
  EXPECT_EQ(fs.Rename("A.NDX", "b.ndx"), kAccessDenied);
  EXPECT_EQ(fs.Rename("MISSING.NDX", "C.NDX"), kFileNotFound);
  // As on the host, a missing source before a taken name.
  EXPECT_EQ(fs.Rename("MISSING.NDX", "B.NDX"), kFileNotFound);
  EXPECT_EQ(fs.List(""), (Names{"A.NDX", "B.NDX"}));
  EXPECT_EQ(fs.ReadFile("B.NDX"), "b");
  EXPECT_EQ(fs.Rename("a.ndx", "C.NDX"), kOk);
  EXPECT_EQ(fs.List(""), (Names{"B.NDX", "C.NDX"}));
  EXPECT_EQ(fs.ReadFile("C.NDX"), "a");
}

}  // namespace
}  // namespace tarnway
