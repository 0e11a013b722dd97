#include "config/value_lines.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/testing/faulty_file_system.h"
#include "platform/testing/memory_file_system.h"

namespace tarnway {
namespace {

using Values = std::vector<std::string>;

constexpr std::array<const char*, 3> kDescriptions = {"[1] First.", "[2] Second.", "[3] Third."};
// One length for each description above; the 4 is shorter than a value written below, so the cut
// shows.
constexpr std::array<std::size_t, 3> kLengths = {4, 12, 80};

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
// from the file after it, not even the part of a line read before it.
TEST(ValueLinesTest, AReadErrorKeepsTheValuesReadBeforeIt) {
  MemoryFileSystem fs;
  const Values all = {".TWY", "PACKED", "unzip -joq %1 -d %2."};
  // Descriptions long enough that each value line runs across the end of
  // a read, whatever the size of the reader's reads.
  std::string file;
  for (const std::string& value : all) {
    file += std::string(5000 + file.size() % 7, 'd') + "\r\n" + value + "\r\n";
  }
  fs.WriteFile("A.CFG", file);

  FaultyFileSystem counting(fs);
  Values values;
  ASSERT_TRUE(ReadValueLines(counting, "A.CFG", kLengths, &values));
  ASSERT_EQ(values, all);
  const int reads = counting.calls(FaultyFileSystem::Call::kRead);
  ASSERT_GT(reads, 1) << "the file is read in one go: no read fails inside it";

  bool kept_some = false;
  for (int n = 1; n <= reads; ++n) {
    SCOPED_TRACE(n);
    FaultyFileSystem faulty(fs);
    faulty.FailNth(FaultyFileSystem::Call::kRead, n);
    Status error = kOk;
    ASSERT_TRUE(ReadValueLines(faulty, "A.CFG", kLengths, &values, &error));
    EXPECT_EQ(error, kDiskReadError);
    ASSERT_LT(values.size(), all.size());
    EXPECT_EQ(values, Values(all.begin(), all.begin() + static_cast<long>(values.size())));
    kept_some = kept_some || !values.empty();
  }
  EXPECT_TRUE(kept_some);
}

}  // namespace
}  // namespace tarnway
