/*
 * Checks the pair layout on an in-memory file system: a round trip, missing pairs, a missing file
 * and read errors. For the errors, ChoppyFileSystem wraps the memory files so that they arrive in
 * small pieces and one chosen read fails, which moves the failure through the whole text.
 */
#include "config/value_lines.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/file_system_wrapper.h"
#include "platform/testing/memory_file_system.h"

namespace tarnway {
namespace {

using Values = std::vector<std::string>;

constexpr std::array<const char*, 3> kDescriptions = {"[1] First.", "[2] Second.", "[3] Third."};
// One length for each description above; the 4 is shorter than a value written below, so the cut
// shows.
constexpr std::array<std::size_t, 3> kLengths = {4, 12, 80};

// Hands back at most 7 bytes a read and fails read number `fail_at` (from
// 1) of every file it opens with a disk read error.
class ChoppyFileSystem : public FileSystemWrapper {
 public:
  ChoppyFileSystem(FileSystem& target, int fail_at) : FileSystemWrapper(target), fail_at_(fail_at) {}

  Status Open(const std::string& name, OpenMode mode, std::unique_ptr<File>* file) override {
    std::unique_ptr<File> inner;
    const Status status = target().Open(name, mode, &inner);
    // Each opened file gets its own wrapper and so its own read count; a failed open leaves the
    // caller's pointer alone.
    if (status == kOk) *file = std::make_unique<ChoppyFile>(std::move(inner), fail_at_);
    return status;
  }

 private:
  class ChoppyFile : public FileWrapper {
   public:
    ChoppyFile(std::unique_ptr<File> inner, int fail_at)
        : FileWrapper(std::move(inner)), fail_at_(fail_at) {}
    Status Read(void* buf, std::size_t n, std::size_t* got) override {
      // Only this one read fails. A reader that carried on would get the bytes that follow, which
      // is how the test would notice it.
      if (++reads_ == fail_at_) {
        *got = 0;
        return kDiskReadError;
      }
      return FileWrapper::Read(buf, std::min<std::size_t>(n, 7), got);
    }

   private:
    const int fail_at_;
    int reads_ = 0;
  };

  const int fail_at_;
};

TEST(ValueLinesTest, WrittenPairsReadBackCutToTheirLengths) {
  MemoryFileSystem fs;
  ASSERT_EQ(WriteValueLines(fs, "A.CFG", "A.$CF", kDescriptions, {".TWYX", "PACKED", "unzip"}),
            kOk);
  EXPECT_EQ(fs.ReadFile("A.CFG"),
            "[1] First.\r\n.TWYX\r\n[2] Second.\r\nPACKED\r\n[3] Third.\r\nunzip\r\n");
  EXPECT_FALSE(fs.Exists("A.$CF"));

  Values values;
  ASSERT_TRUE(ReadValueLines(fs, "A.CFG", kLengths, &values));
  // Only the first value is cut, from 5 characters to 4. The dropped X must not turn up as the
  // next description.
  EXPECT_EQ(values, (Values{".TWY", "PACKED", "unzip"}));
}

TEST(ValueLinesTest, DescriptionsAreNotReadAndMissingPairsAreEmpty) {
  MemoryFileSystem fs;
  // The empty first line still counts as a description, and the third pair ends before its value.
  fs.WriteFile("A.CFG", "\r\n.ZIP\r\nanything at all\r\nMARK\r\n[3] Third.\r\n");
  Values values;
  ASSERT_TRUE(ReadValueLines(fs, "A.CFG", kLengths, &values));
  EXPECT_EQ(values, (Values{".ZIP", "MARK", ""}));
}

TEST(ValueLinesTest, AFileThatCannotBeOpenedGivesNoValues) {
  MemoryFileSystem fs;
  // Filled beforehand to show that a failed open empties the list too.
  Values values = {"stale"};
  EXPECT_FALSE(ReadValueLines(fs, "MISSING.CFG", kLengths, &values));
  EXPECT_EQ(values, Values{});
}

// Whichever read fails, the values before it are kept and none is taken
// from the file after it.
TEST(ValueLinesTest, AReadErrorKeepsTheValuesReadBeforeIt) {
  MemoryFileSystem fs;
  const Values all = {".TWY", "PACKED", "unzip -joq %1 -d %2."};
  ASSERT_EQ(WriteValueLines(fs, "A.CFG", "A.$CF", kDescriptions, all), kOk);
  const std::size_t size = fs.ReadFile("A.CFG").size();

  bool kept_some = false;
  // Each read that hands back part of the file fails in turn.
  for (int fail_at = 1; fail_at <= static_cast<int>((size + 6) / 7); ++fail_at) {
    SCOPED_TRACE(fail_at);
    ChoppyFileSystem choppy(fs, fail_at);
    Values values;
    ASSERT_TRUE(ReadValueLines(choppy, "A.CFG", kLengths, &values));
    // Even the last failure costs a value: those 3 bytes are the final dot, CR and LF of the third
    // one.
    ASSERT_LT(values.size(), all.size());
    EXPECT_EQ(values, Values(all.begin(), all.begin() + static_cast<long>(values.size())));
    kept_some = kept_some || !values.empty();
  }
  // An empty list would pass the prefix check every time, so at least one run must have kept
  // something.
  EXPECT_TRUE(kept_some);

  // Far more reads than 73 bytes take, so none fails and small pieces alone must lose nothing.
  ChoppyFileSystem whole(fs, 1000);
  Values values;
  ASSERT_TRUE(ReadValueLines(whole, "A.CFG", kLengths, &values));
  EXPECT_EQ(values, all);
}

}  // namespace
}  // namespace tarnway
