#include "common/text_file_replace.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/testing/fault_sweep.h"
#include "platform/testing/faulty_file_system.h"
#include "platform/testing/memory_file_system.h"

namespace tarnway {
namespace {

using Lines = std::vector<std::string>;
using Call = FaultyFileSystem::Call;

const Lines kNew = {"Last repack date", "03-12-2026"};
constexpr const char* kOld = "Last repack date\r\n03-05-2026\r\n";
constexpr const char* kNewText = "Last repack date\r\n03-12-2026\r\n";

// A file kept beside the packets goes down on the disk, file and directory;
// a work file, which the database archive takes in, does not.
TEST(TextFileReplaceTest, OnlyAStoredFileIsPutDownOnTheDisk) {
  const struct {
    const char* what;
    Status (*write)(FileSystem&, const std::string&, const std::string&, const Lines&);
    int syncs;
  } cases[] = {
      {"stored", StoreTextFile, 2},
      {"work file", ReplaceTextFile, 0},
  };
  for (const auto& c : cases) {
    MemoryFileSystem memory;
    memory.AddDirectory("pk/");
    memory.WriteFile("pk/DEMO.SET", kOld);
    FaultyFileSystem fs(memory);
    ASSERT_EQ(c.write(fs, "pk/DEMO.SET", "pk/DEMO.$ST", kNew), kOk) << c.what;
    EXPECT_EQ(fs.calls(Call::kSync), c.syncs) << c.what;
    EXPECT_EQ(memory.ReadFile("pk/DEMO.SET"), kNewText) << c.what;
    EXPECT_FALSE(memory.Exists("pk/DEMO.$ST")) << c.what;
  }
}

// Every call failing in turn leaves the old file or the new one, never a part
// of either nor the temporary file; a failure reported with the new file in
// place is the last one, putting the directory down.
TEST(TextFileReplaceTest, EveryFailedCallOfAStoredFileLeavesTheOldOrTheNew) {
  MemoryFileSystem memory;
  const auto reset = [&] {
    memory = MemoryFileSystem();
    memory.AddDirectory("pk/");
    memory.WriteFile("pk/DEMO.SET", kOld);
  };
  int failed = 0;
  const int runs = SweepEveryCall(
      memory, reset,
      [](FileSystem& fs) { return StoreTextFile(fs, "pk/DEMO.SET", "pk/DEMO.$ST", kNew); },
      [&](FaultyFileSystem& faulty, Status status) {
        SCOPED_TRACE(faulty.struck_at());
        const std::string now = memory.ReadFile("pk/DEMO.SET");
        if (status == kOk) {
          EXPECT_EQ(now, kNewText);
        } else {
          ++failed;
          const bool directory = faulty.struck_at() == "sync #2 (pk/)";
          EXPECT_EQ(now, directory ? kNewText : kOld);
        }
        EXPECT_FALSE(memory.Exists("pk/DEMO.$ST"));
      });
  EXPECT_GE(runs, 6);
  EXPECT_GT(failed, 4);
}

}  // namespace
}  // namespace tarnway
