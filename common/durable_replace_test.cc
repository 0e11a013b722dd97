/*
 * Checks the order of the steps in ReplaceDurably and what each failing step leaves behind.
 * StepLog stands in for the file system: it notes every open, sync, close, replace and directory
 * sync as a line of text, in one list shared with the files it opens, and fails the step whose
 * text equals `fail`. The tests then compare that list, the returned status and the files left
 * under both names.
 */
#include "common/durable_replace.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/file_system_wrapper.h"
#include "platform/testing/memory_file_system.h"

namespace tarnway {
namespace {

using Steps = std::vector<std::string>;

// Logs the steps that matter for durability on the way to a memory file
// system, and fails the one named `fail`.
class StepLog : public MemoryFileSystem {
 public:
  // Must equal the whole text of a step, such as "sync pk/DEMO.TWY.NEW"; while it is empty no step
  // fails, as each text starts with a verb.
  std::string fail;
  Steps steps;

  // Wraps the opened file so that its syncs and closes land in the same list as the steps of the
  // file system. An injected failure returns before anything is opened and leaves `*file` alone.
  Status Open(const std::string& name, OpenMode mode, std::unique_ptr<File>* file) override {
    if (Step("open " + name)) return kTooManyOpenFiles;
    std::unique_ptr<File> real;
    const Status status = MemoryFileSystem::Open(name, mode, &real);
    if (status != kOk) return status;
    *file = std::make_unique<LoggedFile>(*this, std::move(real), name);
    return kOk;
  }
  Status Replace(const std::string& from, const std::string& to) override {
    if (Step("replace " + from + " " + to)) return kDiskWriteError;
    return MemoryFileSystem::Replace(from, to);
  }
  Status SyncDirectory(const std::string& dir) override {
    if (Step("sync directory " + dir)) return kDiskWriteError;
    return MemoryFileSystem::SyncDirectory(dir);
  }

 private:
  // Keeps a reference to the log that opened it, so the StepLog must outlive its files.
  class LoggedFile : public FileWrapper {
   public:
    LoggedFile(StepLog& log, std::unique_ptr<File> real, std::string name)
        : FileWrapper(std::move(real)), log_(log), name_(std::move(name)) {}
    Status Sync() override {
      if (log_.Step("sync " + name_)) return kDiskWriteError;
      return target().Sync();
    }
    Status Close() override {
      // The real file is closed before the step can fail, so an injected failure reports an error
      // without leaving the file open underneath.
      const Status closed = target().Close();
      if (log_.Step("close " + name_)) return kDiskWriteError;
      return closed;
    }

   private:
    StepLog& log_;
    std::string name_;
  };

  // Logs a step; true when it is the one to fail.
  bool Step(const std::string& step) {
    // The step is noted before it is compared, so a failed step is in the list too and the tests
    // can look at what follows it.
    steps.push_back(step);
    return step == fail;
  }
};

TEST(ReplaceDurablyTest, PutsTheNewFileDownBeforeTheRenameAndTheDirectoryAfter) {
  StepLog fs;
  fs.AddDirectory("pk");
  fs.WriteFile("pk/DEMO.TWY", "old");
  fs.WriteFile("pk/DEMO.TWY.NEW", "new");
  ASSERT_EQ(ReplaceDurably(fs, "pk/DEMO.TWY.NEW", "pk/DEMO.TWY"), kOk);
  // The directory keeps its trailing "/", because DirectoryOf returns everything up to and
  // including the last separator.
  EXPECT_EQ(fs.steps, (Steps{"open pk/DEMO.TWY.NEW", "sync pk/DEMO.TWY.NEW",
                             "close pk/DEMO.TWY.NEW", "replace pk/DEMO.TWY.NEW pk/DEMO.TWY",
                             "sync directory pk/"}));
  EXPECT_EQ(fs.ReadFile("pk/DEMO.TWY"), "new");
  EXPECT_FALSE(fs.Exists("pk/DEMO.TWY.NEW"));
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
    StepLog fs;
    // Each round gets a fresh file system, so one failure cannot colour the next case.
    fs.fail = c.fail;
    fs.AddDirectory("pk");
    fs.WriteFile("pk/DEMO.TWY", "old");
    fs.WriteFile("pk/DEMO.TWY.NEW", "new");
    EXPECT_EQ(ReplaceDurably(fs, "pk/DEMO.TWY.NEW", "pk/DEMO.TWY"), c.status) << c.fail;
    EXPECT_EQ(fs.ReadFile("pk/DEMO.TWY"), c.replaced ? "new" : "old") << c.fail;
    EXPECT_EQ(fs.Exists("pk/DEMO.TWY.NEW"), !c.replaced) << c.fail;
    // Nothing after a failed step is tried but closing the file.
    const auto failed = std::find(fs.steps.begin(), fs.steps.end(), c.fail);
    ASSERT_NE(failed, fs.steps.end()) << c.fail;
    // After a failed sync the close still follows, which is the one step allowed here; after any
    // other failure this list is empty.
    const Steps after(failed + 1, fs.steps.end());
    EXPECT_TRUE(after.empty() || after == Steps{"close pk/DEMO.TWY.NEW"}) << c.fail;
  }
}

TEST(ReplaceDurablyTest, ANewNameIsCreatedAndItsDirectoryPutDown) {
  StepLog fs;
  fs.WriteFile("DEMO.SET.$ST", "lines");
  ASSERT_EQ(ReplaceDurably(fs, "DEMO.SET.$ST", "DEMO.SET"), kOk);
  EXPECT_EQ(fs.ReadFile("DEMO.SET"), "lines");
  // A name without a separator has an empty directory part, so the step's text ends right after
  // the blank.
  EXPECT_EQ(fs.steps.back(), "sync directory ");
}

}  // namespace
}  // namespace tarnway
