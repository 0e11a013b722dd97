#include "common/durable_replace.h"

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/testing/memory_file_system.h"
#include "platform/testing/recording_file_system.h"

namespace tarnway {
namespace {

using Steps = std::vector<std::string>;

// A memory file system behind the recording layer, which logs the steps that
// matter for durability (opens and closes too) and fails the one a case
// names.
struct LoggedFiles {
  LoggedFiles() { fs.note_opens_and_closes = true; }
  MemoryFileSystem memory;
  RecordingFileSystem fs{memory};
};

TEST(ReplaceDurablyTest, PutsTheNewFileDownBeforeTheRenameAndTheDirectoryAfter) {
  LoggedFiles t;
  t.memory.AddDirectory("pk");
  t.memory.WriteFile("pk/DEMO.TWY", "old");
  t.memory.WriteFile("pk/DEMO.TWY.NEW", "new");
  ASSERT_EQ(ReplaceDurably(t.fs, "pk/DEMO.TWY.NEW", "pk/DEMO.TWY"), kOk);
  EXPECT_EQ(t.fs.steps(), (Steps{"open pk/DEMO.TWY.NEW", "sync pk/DEMO.TWY.NEW",
                                 "close pk/DEMO.TWY.NEW", "replace pk/DEMO.TWY.NEW pk/DEMO.TWY",
                                 "sync directory pk/"}));
  EXPECT_EQ(t.memory.ReadFile("pk/DEMO.TWY"), "new");
  EXPECT_FALSE(t.memory.Exists("pk/DEMO.TWY.NEW"));
}

TEST(ReplaceDurablyTest, AFailedStepIsReportedAndBeforeTheRenameChangesNothing) {
  const struct {
    const char* fail;
    Status status;
    bool replaced;
  } cases[] = {
      {"open pk/DEMO.TWY.NEW", kTooManyOpenFiles, false},
      {"sync pk/DEMO.TWY.NEW", kDiskWriteError, false},
      {"close pk/DEMO.TWY.NEW", kDiskWriteError, false},
      {"replace pk/DEMO.TWY.NEW pk/DEMO.TWY", kDiskWriteError, false},
      // The rename is done: the name holds the new file, not yet surely on
      // the disk.
      {"sync directory pk/", kDiskWriteError, true},
  };
  for (const auto& c : cases) {
    LoggedFiles t;
    t.fs.FailStep(c.fail, c.status);
    t.memory.AddDirectory("pk");
    t.memory.WriteFile("pk/DEMO.TWY", "old");
    t.memory.WriteFile("pk/DEMO.TWY.NEW", "new");
    EXPECT_EQ(ReplaceDurably(t.fs, "pk/DEMO.TWY.NEW", "pk/DEMO.TWY"), c.status) << c.fail;
    EXPECT_EQ(t.memory.ReadFile("pk/DEMO.TWY"), c.replaced ? "new" : "old") << c.fail;
    EXPECT_EQ(t.memory.Exists("pk/DEMO.TWY.NEW"), !c.replaced) << c.fail;
    // Nothing after a failed step is tried but closing the file.
    const Steps& steps = t.fs.steps();
    const auto failed = std::find(steps.begin(), steps.end(), c.fail);
    ASSERT_NE(failed, steps.end()) << c.fail;
    const Steps after(failed + 1, steps.end());
    EXPECT_TRUE(after.empty() || after == Steps{"close pk/DEMO.TWY.NEW"}) << c.fail;
  }
}

TEST(ReplaceDurablyTest, ANewNameIsCreatedAndItsDirectoryPutDown) {
  LoggedFiles t;
  t.memory.WriteFile("DEMO.SET.$ST", "lines");
  ASSERT_EQ(ReplaceDurably(t.fs, "DEMO.SET.$ST", "DEMO.SET"), kOk);
  EXPECT_EQ(t.memory.ReadFile("DEMO.SET"), "lines");
  EXPECT_EQ(t.fs.steps().back(), "sync directory ");
}

}  // namespace
}  // namespace tarnway
