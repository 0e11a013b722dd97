/*
 * Runs the same cases on FBuf, which collects message blocks, and IBuf, which collects index
 * records, to pin down when they write and what a failed write leaves behind. BlockWriter and
 * IndexWriter give both one interface, and the fixture supplies the file, the console and a record
 * of the write sizes. A case fills a buffer through W::Write, in some cases with a file system
 * made to fail, then calls W::Close, which writes what is still buffered.
 */
#include "msgbase/buffered_writers.h"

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

NdxRecord TestRecord(int n) { return MakeNdxRecord(n); }

std::string Bytes(const Block& block) {
  return std::string(reinterpret_cast<const char*>(block.data()), block.size());
}
std::string Bytes(const NdxRecord& record) {
  return std::string(reinterpret_cast<const char*>(record.data()), record.size());
}

// The two writers behind one face, so that every case runs on both.
struct BlockWriter {
  using Buffer = FBuf;
  // Bytes per record, which turns the record counts of the cases into the write sizes and
  // capacities the file system deals in.
  static constexpr std::size_t kSize = kBlockSize;
  static constexpr const char* kWriteError = "Error in BufWrite\n";
  static constexpr const char* kCloseError = "Error in CloseBuf\n";
  static void Write(FBuf& buf, File& file, int n) { buf.BufWrite(file, TestBlock(n)); }
  static void Close(FBuf& buf, File& file) { buf.CloseBuf(file); }
  static std::string Expected(int n) { return Bytes(TestBlock(n)); }
};

struct IndexWriter {
  using Buffer = IBuf;
  static constexpr std::size_t kSize = kNdxRecordSize;
  static constexpr const char* kWriteError = "Error in BufIWrite\n";
  static constexpr const char* kCloseError = "Error in CloseIBuf\n";
  static void Write(IBuf& buf, File& file, int n) { buf.BufIWrite(file, TestRecord(n)); }
  static void Close(IBuf& buf, File& file) { buf.CloseIBuf(file); }
  static std::string Expected(int n) { return Bytes(TestRecord(n)); }
};

template <typename W>
class BufferedWriterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(recorded_.Open("OUT.DAT", OpenMode::kCreate, &file_), kOk);
  }
  const std::vector<std::size_t>& Writes() { return recorded_.calls("OUT.DAT").writes; }
  // The bytes of records `from` to `to` in order.
  static std::string Run(int from, int to) {
    // Both ends count, so Run(401, 801) is 401 records, and Run(1, 0) is empty, as the case
    // without records needs.
    std::string data;
    for (int n = from; n <= to; ++n) data += W::Expected(n);
    return data;
  }

  // Order matters: recorded_ is built on fs_, and file_ comes last so that it is destroyed before
  // the file systems it came from.
  MemoryFileSystem fs_;
  RecordingFileSystem recorded_{fs_};
  FakeConsole console_;
  std::unique_ptr<File> file_;
};

using Writers = ::testing::Types<BlockWriter, IndexWriter>;
TYPED_TEST_SUITE(BufferedWriterTest, Writers);

TYPED_TEST(BufferedWriterTest, WritesInBatchesOf400InOrder) {
  using W = TypeParam;
  const struct {
    int records;
    std::vector<std::size_t> writes_before_close;  // in records
    std::vector<std::size_t> writes_after_close;
  } cases[] = {
      {0, {}, {}},
      {1, {}, {1}},
      {400, {}, {400}},
      {401, {400}, {400, 1}},
      {1000, {400, 400}, {400, 400, 200}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.records);
    // Creating the file anew empties it, and clearing the calls drops the previous case's writes;
    // otherwise both would add up across cases.
    ASSERT_EQ(this->recorded_.Open("OUT.DAT", OpenMode::kCreate, &this->file_), kOk);
    this->recorded_.ClearCalls();
    typename W::Buffer buf(this->console_);
    for (int n = 1; n <= c.records; ++n) W::Write(buf, *this->file_, n);
    std::vector<std::size_t> expected;
    for (std::size_t r : c.writes_before_close) expected.push_back(r * W::kSize);
    // A full buffer waits: 400 records give no write yet, and only record 401 pushes the 400 out,
    // staying behind itself until the close.
    EXPECT_EQ(this->Writes(), expected);
    W::Close(buf, *this->file_);
    expected.clear();
    for (std::size_t r : c.writes_after_close) expected.push_back(r * W::kSize);
    EXPECT_EQ(this->Writes(), expected);
    EXPECT_EQ(this->fs_.ReadFile("OUT.DAT"), this->Run(1, c.records));
    EXPECT_EQ(buf.status(), kOk);
  }
  EXPECT_EQ(this->console_.output(), "");
}

TYPED_TEST(BufferedWriterTest, WritesAtTheFilesCurrentPosition) {
  using W = TypeParam;
  this->fs_.WriteFile("OLD.DAT", "head");
  ASSERT_EQ(this->fs_.Open("OLD.DAT", OpenMode::kReadWrite, &this->file_), kOk);
  // Past the 4 bytes of "head"; a writer that went to the start of the file itself would overwrite
  // them.
  ASSERT_EQ(this->file_->Seek(4), kOk);
  typename W::Buffer buf(this->console_);
  for (int n = 1; n <= 3; ++n) W::Write(buf, *this->file_, n);
  W::Close(buf, *this->file_);
  EXPECT_EQ(this->fs_.ReadFile("OLD.DAT"), "head" + this->Run(1, 3));
}

TYPED_TEST(BufferedWriterTest, AFailedBatchIsReportedOnceDroppedAndRemembered) {
  using W = TypeParam;
  typename W::Buffer buf(this->console_);
  this->fs_.FailWritesAfter(0);
  // Records 1 to 400 are lost when record 401 arrives; that one is kept and opens the next batch.
  for (int n = 1; n <= 401; ++n) W::Write(buf, *this->file_, n);  // batch 1 fails
  EXPECT_EQ(this->console_.output(), W::kWriteError);
  EXPECT_NE(buf.status(), kOk);

  this->fs_.FailWritesAfter(-1);  // space again
  // Record 401 and these up to 800 make the full batch, record 801 sends it out, and the close
  // writes 801 alone.
  for (int n = 402; n <= 801; ++n) W::Write(buf, *this->file_, n);  // batch 2 is written
  W::Close(buf, *this->file_);
  EXPECT_EQ(this->console_.output(), W::kWriteError);
  EXPECT_EQ(this->fs_.ReadFile("OUT.DAT"), this->Run(401, 801));
  EXPECT_NE(buf.status(), kOk);  // the loss stays on record
}

TYPED_TEST(BufferedWriterTest, AShortWriteOnAFullDiskCountsAsFailed) {
  using W = TypeParam;
  typename W::Buffer buf(this->console_);
  this->fs_.SetCapacity(static_cast<std::int64_t>(W::kSize) * 450);  // room for 450 records
  for (int n = 1; n <= 801; ++n) W::Write(buf, *this->file_, n);
  // Batch 1 fits, batch 2 gets only 50 records down.
  EXPECT_EQ(this->console_.output(), W::kWriteError);
  EXPECT_NE(buf.status(), kOk);
  this->fs_.SetCapacity(-1);
  // Only record 801 is left in the buffer; it lands right behind the 50 records that got down, so
  // 451 to 800 are missing from the file.
  W::Close(buf, *this->file_);
  EXPECT_EQ(this->console_.output(), W::kWriteError);
  EXPECT_EQ(this->fs_.ReadFile("OUT.DAT"), this->Run(1, 450) + W::Expected(801));
}

TYPED_TEST(BufferedWriterTest, AFailedCloseIsReportedAndRemembered) {
  using W = TypeParam;
  typename W::Buffer buf(this->console_);
  for (int n = 1; n <= 401; ++n) W::Write(buf, *this->file_, n);
  // Set only now, after record 401 has sent the first 400 to the file, so the failure meets just
  // the one record left.
  this->fs_.FailWritesAfter(0);
  W::Close(buf, *this->file_);
  EXPECT_EQ(this->console_.output(), W::kCloseError);
  EXPECT_NE(buf.status(), kOk);
  EXPECT_EQ(this->fs_.ReadFile("OUT.DAT"), this->Run(1, 400));
}

TYPED_TEST(BufferedWriterTest, ABufferWithNothingInItClosesWithoutWriting) {
  using W = TypeParam;
  typename W::Buffer buf(this->console_);
  this->fs_.FailWritesAfter(0);  // any write would fail and be reported
  W::Close(buf, *this->file_);
  W::Close(buf, *this->file_);  // a second close finds nothing either
  EXPECT_TRUE(this->Writes().empty());
  EXPECT_EQ(this->console_.output(), "");
  EXPECT_EQ(buf.status(), kOk);
}

TYPED_TEST(BufferedWriterTest, AFileNotOpenForWritingLosesTheBatch) {
  using W = TypeParam;
  this->fs_.WriteFile("IN.DAT", "");
  ASSERT_EQ(this->fs_.Open("IN.DAT", OpenMode::kRead, &this->file_), kOk);
  typename W::Buffer buf(this->console_);
  W::Write(buf, *this->file_, 1);
  W::Close(buf, *this->file_);
  // One record does not fill the buffer, so the refused write comes with the close and its message
  // is the one shown.
  EXPECT_EQ(this->console_.output(), W::kCloseError);
  EXPECT_NE(buf.status(), kOk);
}

}  // namespace
}  // namespace tarnway
