#include "msgbase/copy_plan.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "msgbase/testing/test_block.h"
#include "platform/testing/fake_console.h"
#include "platform/testing/memory_file_system.h"
#include "platform/testing/recording_file_system.h"

namespace tarnway {
namespace {

std::string Bytes(int n) {
  const Block block = TestBlock(n);
  return std::string(reinterpret_cast<const char*>(block.data()), block.size());
}

class PlacedWriterTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(recorded_.Open("OUT.DAT", OpenMode::kCreate, &file_), kOk); }
  const std::vector<std::size_t>& Writes() { return recorded_.calls("OUT.DAT").writes; }

  MemoryFileSystem fs_;
  RecordingFileSystem recorded_{fs_};
  FakeConsole console_;
  std::unique_ptr<File> file_;
};

TEST_F(PlacedWriterTest, EachStreamWritesItsRunsWhereTheyGo) {
  // Two streams of runs of up to 3 blocks, their blocks coming in turns:
  // stream 0 fills places 1 to 4, stream 1 places 5 to 7 and then, after a
  // gap it leaves to nobody, place 9.
  PlacedWriter writer(console_, *file_, 2, 3);
  const struct {
    std::size_t stream;
    std::int64_t place;
  } puts[] = {{1, 5}, {0, 1}, {1, 6}, {0, 2}, {1, 7}, {0, 3}, {1, 9}, {0, 4}};
  for (const auto& p : puts) writer.Put(p.stream, p.place, TestBlock(static_cast<int>(p.place)));
  writer.Flush();

  EXPECT_EQ(writer.status(), kOk);
  EXPECT_EQ(console_.output(), "");
  // Places 1-3 and 5-7 full runs; 9 after a gap; 4 and the rest by the flush.
  EXPECT_EQ(Writes(), (std::vector<std::size_t>{3 * kBlockSize, 3 * kBlockSize, kBlockSize,
                                                kBlockSize}));
  EXPECT_EQ(writer.writes(), 4);
  EXPECT_EQ(fs_.ReadFile("OUT.DAT"), Bytes(1) + Bytes(2) + Bytes(3) + Bytes(4) + Bytes(5) +
                                         Bytes(6) + Bytes(7) + std::string(kBlockSize, '\0') +
                                         Bytes(9));
}

TEST_F(PlacedWriterTest, AFailedWriteIsReportedAsTheMessageBufferReportsIt) {
  PlacedWriter writer(console_, *file_, 1, 2);
  fs_.FailWritesAfter(0);
  for (int place = 1; place <= 3; ++place) writer.Put(0, place, TestBlock(place));
  writer.Flush();
  EXPECT_NE(writer.status(), kOk);
  EXPECT_EQ(console_.output(), "Error in BufWrite\nError in CloseBuf\n");
  EXPECT_EQ(fs_.ReadFile("OUT.DAT"), "");
}

}  // namespace
}  // namespace tarnway
