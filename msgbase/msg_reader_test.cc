/*
 * Exercises the cached readers and the record counts against fake platform classes. An in-memory
 * file system holds the sources, a recording wrapper logs the read calls per file name, and a fake
 * console collects the report lines, so a test can tell a cache hit from a file read and a silent
 * miss from a reported one. Block n and record n get contents that depend on n, so a wrong offset
 * shows up as a wrong value. The fixtures open nothing: a test opens its source first, and the
 * read counts it checks add up over the whole test.
 */
#include "msgbase/msg_reader.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "platform/testing/fake_console.h"
#include "platform/testing/memory_file_system.h"
#include "platform/testing/recording_file_system.h"

namespace tarnway {
namespace {

// Block n of a test source: its number in text, then a byte pattern of n.
std::string BlockData(std::int32_t n) {
  std::string data = "BLOCK " + std::to_string(n) + " ";
  // The padding byte repeats every 256 blocks (1 and 257 share it), so the number in the text is
  // what tells such blocks apart.
  data.resize(kBlockSize, static_cast<char>(n & 0xFF));
  return data;
}

std::string MessageFile(std::int32_t blocks) {
  std::string data;
  // Starts at 1 to match the readers' numbering: block n lies at offset (n - 1) * kBlockSize.
  for (std::int32_t n = 1; n <= blocks; ++n) data += BlockData(n);
  return data;
}

// An index whose record n points at block 3n.
std::string IndexFile(std::int32_t records) {
  std::string data;
  for (std::int32_t n = 1; n <= records; ++n) {
    // 3n is never equal to n here, so a reader that gave back the record number instead of the
    // stored value would be caught.
    const NdxRecord r = MakeNdxRecord(3 * n);
    data.append(reinterpret_cast<const char*>(r.data()), r.size());
  }
  return data;
}

std::string Text(const Block& block) {
  // The explicit size keeps zero bytes in the comparison; block 256, for one, is padded with them.
  return std::string(reinterpret_cast<const char*>(block.data()), block.size());
}

bool AllZero(const Block& block) {
  for (std::uint8_t b : block) {
    if (b != 0) return false;
  }
  return true;
}

// Counts are whole records, the remainder dropped: 12 bytes div 5 is 2, 200 bytes div 128 is 1,
// and the same 200 bytes div 5 are 40. A file that cannot be opened gives 0, just as an empty one
// does.
TEST(CountRecordsTest, CountsWholeRecordsOfOpenableFiles) {
  MemoryFileSystem fs;
  fs.AddDirectory("work/");
  fs.WriteFile("work/001.NDX", std::string(12, 'x'));
  fs.WriteFile("work/MESSAGES.DAT", std::string(200, 'x'));
  fs.WriteFile("work/EMPTY.NDX", "");
  fs.WriteFile("work/LOCKED.NDX", std::string(50, 'x'));
  fs.SetReadOnly("work/LOCKED.NDX");
  fs.AddSpecialEntry("work/LINK.NDX");
  RecordingFileSystem recorded(fs);

  EXPECT_EQ(CountNdxRecords(recorded, "work/001.NDX"), 2);
  EXPECT_EQ(CountNdxRecords(recorded, "work/001.ndx"), 2);  // names without regard to case
  EXPECT_EQ(CountBlocks(recorded, "work/MESSAGES.DAT"), 1);
  EXPECT_EQ(CountNdxRecords(recorded, "work/MESSAGES.DAT"), 40);
  EXPECT_EQ(CountNdxRecords(recorded, "work/EMPTY.NDX"), 0);
  EXPECT_EQ(CountNdxRecords(recorded, "work/MISSING.NDX"), 0);
  EXPECT_EQ(CountBlocks(recorded, "work/MISSING.DAT"), 0);
  // Sources are opened for writing too: a read-only or special entry counts 0.
  EXPECT_EQ(CountNdxRecords(recorded, "work/LOCKED.NDX"), 0);
  EXPECT_EQ(CountNdxRecords(recorded, "work/LINK.NDX"), 0);
  // Measured, not read, under either spelling.
  EXPECT_TRUE(recorded.calls("work/001.NDX").reads.empty());
  EXPECT_TRUE(recorded.calls("work/001.ndx").reads.empty());
}

// The member order matters: recorded_ wraps fs_, and reader_ holds references to recorded_ and
// console_, so these must be constructed before it and destroyed after it.
class MsgReaderTest : public ::testing::Test {
 protected:
  // 1000 blocks make three chunks: 1 to 400, 401 to 800 and a short one, 801 to 1000. Writing
  // through fs_ keeps the set-up out of the recorded calls.
  void SetUp() override { fs_.WriteFile("MESSAGES.DAT", MessageFile(1000)); }
  std::size_t Reads() { return recorded_.calls("MESSAGES.DAT").reads.size(); }

  MemoryFileSystem fs_;
  RecordingFileSystem recorded_{fs_};
  FakeConsole console_;
  MsgReader reader_{recorded_, console_};
  Block block_{};
};

TEST_F(MsgReaderTest, ServesAChunkOf400BlocksFromOneRead) {
  reader_.OpenMsgReader("MESSAGES.DAT");
  EXPECT_EQ(reader_.block_count(), 1000);
  // Opening measures the file but loads no chunk; the first read comes with the first block asked
  // for.
  EXPECT_EQ(Reads(), 0u);

  ASSERT_TRUE(reader_.ReadBlock(1, &block_));
  EXPECT_EQ(Text(block_), BlockData(1));
  ASSERT_TRUE(reader_.ReadBlock(400, &block_));
  EXPECT_EQ(Text(block_), BlockData(400));
  EXPECT_EQ(Reads(), 1u);

  ASSERT_TRUE(reader_.ReadBlock(401, &block_));  // chunk 2 starts at block 401
  EXPECT_EQ(Text(block_), BlockData(401));
  ASSERT_TRUE(reader_.ReadBlock(800, &block_));
  EXPECT_EQ(Text(block_), BlockData(800));
  EXPECT_EQ(Reads(), 2u);
  // A load asks for the full chunk, 400 * 128 = 51,200 bytes, although a single block was wanted.
  EXPECT_EQ(recorded_.calls("MESSAGES.DAT").asked[0], 400 * kBlockSize);

  // The last chunk is short: blocks 801 to 1000.
  ASSERT_TRUE(reader_.ReadBlock(1000, &block_));
  EXPECT_EQ(Text(block_), BlockData(1000));
  EXPECT_EQ(Reads(), 3u);
  EXPECT_EQ(reader_.CloseMsgReader(), kOk);
  EXPECT_EQ(console_.output(), "");
}

// Eviction goes by last use, not by load order. Block 801 evicts chunk 1, last used at block 2,
// while chunk 2 was used at 402. Block 3 then evicts chunk 3, because 403 has renewed chunk 2.
// From there 804, 404 and 5 each need the chunk that was just evicted, so the count rises at every
// step.
TEST_F(MsgReaderTest, TwoChunksStayCachedAndTheOneUsedLongestAgoMakesRoom) {
  reader_.OpenMsgReader("MESSAGES.DAT");
  const struct {
    std::int32_t block;
    std::size_t reads;  // after it
  } steps[] = {
      {1, 1},   {401, 2}, {2, 2}, {402, 2},  // two chunks in turn: each read once
      {801, 3},                             // a third takes the place of chunk 1,
      {403, 3},                             // and chunk 2 stays
      {3, 4},   {804, 5}, {404, 6}, {5, 7}, // three chunks in turn: a read each time
  };
  for (const auto& s : steps) {
    ASSERT_TRUE(reader_.ReadBlock(s.block, &block_));
    EXPECT_EQ(Text(block_), BlockData(s.block));
    EXPECT_EQ(Reads(), s.reads) << "after block " << s.block;
  }
}

TEST_F(MsgReaderTest, AWalkBackwardsReadsEachChunkOnce) {
  // Messages of 5 blocks listed newest first: each one's text runs on above
  // its header, across the chunk boundary for the message at block 398.
  reader_.OpenMsgReader("MESSAGES.DAT");
  // Headers run 993, 988, ... 3, so the messages at 798 and 398 straddle a boundary. With a single
  // cached chunk the walk would load 3, 2, 3, 2, 1, 2, 1, seven reads; the second slot brings it
  // down to three.
  for (std::int32_t header = 993; header >= 3; header -= 5) {
    for (std::int32_t n = header; n < header + 5; ++n) {
      ASSERT_TRUE(reader_.ReadBlock(n, &block_));
      ASSERT_EQ(Text(block_), BlockData(n));
    }
  }
  EXPECT_EQ(Reads(), 3u);
}

TEST_F(MsgReaderTest, AMessageAcrossAChunkBoundaryCostsOneMoreRead) {
  reader_.OpenMsgReader("MESSAGES.DAT");
  // The header is read here and again as the first block of the loop; both come from one load of
  // chunk 1. The second read falls at block 401.
  ASSERT_TRUE(reader_.ReadBlock(398, &block_));  // a header of a 5-block message
  const std::int32_t count = 5;
  for (std::int32_t n = 398; n < 398 + count; ++n) {
    ASSERT_TRUE(reader_.ReadBlock(n, &block_));
    EXPECT_EQ(Text(block_), BlockData(n));
    EXPECT_EQ(Reads(), n <= 400 ? 1u : 2u) << n;
  }
}

TEST_F(MsgReaderTest, BlocksThatDoNotExistAreReportedAsMissing) {
  fs_.WriteFile("SHORT.DAT", MessageFile(10) + std::string(100, 'p'));  // a partial 11th block
  reader_.OpenMsgReader("MESSAGES.DAT");
  ASSERT_TRUE(reader_.ReadBlock(5, &block_));
  EXPECT_EQ(reader_.CloseMsgReader(), kOk);

  // The cache still holds the first file's chunk 1; none of it may come back.
  reader_.OpenMsgReader("SHORT.DAT");
  EXPECT_EQ(reader_.block_count(), 10);
  ASSERT_TRUE(reader_.ReadBlock(10, &block_));
  EXPECT_EQ(Text(block_), BlockData(10));
  // 11 is the partial block, 400 lies in the cached chunk's range but past its records, and 401
  // starts a chunk wholly past the end. The two limits guard the chunk arithmetic: n - 1 overflows
  // for the smallest value unless the range is tested first.
  const std::int32_t missing[] = {11,  12,  400, 401,  0, -1, -400,
                                  std::numeric_limits<std::int32_t>::max(),
                                  std::numeric_limits<std::int32_t>::min()};
  for (std::int32_t n : missing) {
    // Filled with a nonzero pattern so that the zeros checked below must have been written by the
    // failed read.
    block_.fill(0x55);
    EXPECT_FALSE(reader_.ReadBlock(n, &block_)) << n;
    EXPECT_TRUE(AllZero(block_)) << n;
  }
  EXPECT_EQ(recorded_.calls("SHORT.DAT").reads.size(), 1u);
  // The loaded chunk survives the misses.
  ASSERT_TRUE(reader_.ReadBlock(3, &block_));
  EXPECT_EQ(Text(block_), BlockData(3));
  EXPECT_EQ(recorded_.calls("SHORT.DAT").reads.size(), 1u);
  EXPECT_EQ(reader_.CloseMsgReader(), kOk);
  EXPECT_EQ(console_.output(), "");
}

TEST_F(MsgReaderTest, EmptySourceHasNoBlocks) {
  fs_.WriteFile("EMPTY.DAT", "");
  reader_.OpenMsgReader("EMPTY.DAT");
  EXPECT_EQ(reader_.block_count(), 0);
  // A block past the end is a plain miss, not a failure, hence no report line.
  EXPECT_FALSE(reader_.ReadBlock(1, &block_));
  EXPECT_EQ(reader_.CloseMsgReader(), kOk);
  EXPECT_EQ(console_.output(), "");
}

TEST_F(MsgReaderTest, ASourceThatCannotBeOpenedReportsEachStep) {
  const struct {
    std::string name;
    std::string open_line;
    Status status;
  } cases[] = {
      {"MISSING.DAT", "OPEN RESOURCE ERROR 2\n", kFileNotFound},
      {"LOCKED.DAT", "OPEN RESOURCE ERROR 5\n", kAccessDenied},
  };
  fs_.WriteFile("LOCKED.DAT", MessageFile(3));
  fs_.SetReadOnly("LOCKED.DAT");
  // Both cases share one reader, so the second also shows that an open starts afresh: error()
  // changes from 2 to 5, and chunk 1 is reported again although its failure was already reported
  // in the first case.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    console_.Clear();
    reader_.OpenMsgReader(c.name);
    EXPECT_EQ(console_.output(), c.open_line);
    EXPECT_FALSE(reader_.ReadBlock(1, &block_));
    EXPECT_TRUE(AllZero(block_));
    EXPECT_FALSE(reader_.ReadBlock(2, &block_));  // same chunk: reported once
    EXPECT_FALSE(reader_.ReadBlock(401, &block_));
    EXPECT_EQ(reader_.CloseMsgReader(), kFileNotOpen);
    // The failed reads and the failed close give 103 after the open has failed, and do not replace
    // the open's status.
    EXPECT_EQ(reader_.error(), c.status);
    EXPECT_EQ(console_.output(), c.open_line +
                                     "MESSAGE READ ERROR 103\n"
                                     "MESSAGE READ ERROR 103\n"
                                     "CLOSE RESOURCE 103\n");
  }
  EXPECT_TRUE(recorded_.calls("LOCKED.DAT").reads.empty());
}

// A report line that the console cannot take is the reader's error, for the
// caller to stop with where its walk ends; the failure it reports comes
// first.
TEST_F(MsgReaderTest, AReportLineTheConsoleCannotTakeIsTheReadersError) {
  reader_.OpenMsgReader("MESSAGES.DAT");
  ASSERT_TRUE(reader_.ReadBlock(1, &block_));
  EXPECT_EQ(reader_.CloseMsgReader(), kOk);
  console_.FailWrites();
  EXPECT_FALSE(reader_.ReadBlock(1, &block_));
  // Two failures happen in that read: the load finds no open file, then the report line cannot be
  // written. The load's status is noted first and stays.
  EXPECT_EQ(reader_.error(), kFileNotOpen);

  reader_.OpenMsgReader("MESSAGES.DAT");
  EXPECT_EQ(reader_.error(), kOk);
  EXPECT_EQ(reader_.CloseMsgReader(), kOk);
  // Its close reports, and the line fails.
  EXPECT_EQ(reader_.CloseMsgReader(), kFileNotOpen);
  // The failed close hands its status to the caller without noting it; what error() holds is the
  // failure to write the close's report line.
  EXPECT_EQ(reader_.error(), kDiskWriteError);
  EXPECT_EQ(console_.output(), "");
}

TEST_F(MsgReaderTest, AReadAfterCloseIsAReadOfAFileNotOpen) {
  reader_.OpenMsgReader("MESSAGES.DAT");
  ASSERT_TRUE(reader_.ReadBlock(1, &block_));
  EXPECT_EQ(reader_.CloseMsgReader(), kOk);
  // Block 1 was cached a moment ago, but the close released the cache, so a new load is tried and
  // fails. Unlike a block past the end of an open file, this miss is reported.
  EXPECT_FALSE(reader_.ReadBlock(1, &block_));
  EXPECT_TRUE(AllZero(block_));
  EXPECT_EQ(console_.output(), "MESSAGE READ ERROR 103\n");
}

TEST(MsgReaderReadErrorTest, AFailedChunkIsReportedOnceAndNeverServed) {
  MemoryFileSystem memory;
  memory.WriteFile("MESSAGES.DAT", MessageFile(900));
  RecordingFileSystem reached(memory);  // the reads that reach the file
  // Passing `reached` itself would select the copy constructor of RecordingFileSystem; the
  // base-class reference makes the outer recorder wrap the inner one.
  FileSystem& reaching = reached;
  RecordingFileSystem fs(reaching);
  FakeConsole console;
  MsgReader reader(fs, console);
  Block block{};
  reader.OpenMsgReader("MESSAGES.DAT");
  ASSERT_TRUE(reader.ReadBlock(1, &block));  // chunk 1 loads well

  fs.fail_reads = true;
  block.fill(0x55);
  EXPECT_FALSE(reader.ReadBlock(401, &block));
  EXPECT_TRUE(AllZero(block));  // not chunk 1's slot, nor anything stale
  EXPECT_FALSE(reader.ReadBlock(402, &block));
  EXPECT_EQ(console.output(), "MESSAGE READ ERROR 100\n");

  // Other chunks are read again, and load once the disk answers.
  EXPECT_FALSE(reader.ReadBlock(801, &block));
  EXPECT_EQ(console.output(), "MESSAGE READ ERROR 100\nMESSAGE READ ERROR 100\n");
  fs.fail_reads = false;
  // The failed loads of chunks 2 and 3 have taken both slots, so chunk 1 must be read again. That
  // load pushes out the failed chunk 2, which is why block 401 below is read anew instead of being
  // remembered as missing.
  ASSERT_TRUE(reader.ReadBlock(1, &block));
  EXPECT_EQ(Text(block), BlockData(1));
  ASSERT_TRUE(reader.ReadBlock(401, &block));
  EXPECT_EQ(Text(block), BlockData(401));
  EXPECT_EQ(reader.CloseMsgReader(), kOk);
  // Chunk 1 twice and chunk 2 once reach the file; the failed tries at chunks 2 and 3 stop at the
  // outer recorder, making five there.
  EXPECT_EQ(reached.calls("MESSAGES.DAT").reads.size(), 3u);  // the good loads
  EXPECT_EQ(fs.calls("MESSAGES.DAT").reads.size(), 5u);       // and the two that failed
}

class NdxReaderTest : public ::testing::Test {
 protected:
  std::size_t Reads(const std::string& name) { return recorded_.calls(name).reads.size(); }

  MemoryFileSystem fs_;
  RecordingFileSystem recorded_{fs_};
  FakeConsole console_;
  NdxReader reader_{recorded_, console_};
  // A value that no test index holds, so that a 0 after a miss is known to come from the reader.
  std::int32_t block_number_ = -7;
};

TEST_F(NdxReaderTest, DecodesTheBlockNumberOfARecord) {
  // The lengths are needed because the records contain zero bytes, at which a string built from
  // the pointer alone would end. Literal bytes also check the decoding independently of
  // MakeNdxRecord.
  fs_.WriteFile("001.IDX", std::string("\x00\x00\x00\x82\x00", 5) + std::string("\x00\x80\x48\x89\x00", 5));
  reader_.OpenNdxReader("001.IDX");
  ASSERT_TRUE(reader_.ReadNdx(1, &block_number_));
  EXPECT_EQ(block_number_, 2);
  ASSERT_TRUE(reader_.ReadNdx(2, &block_number_));
  EXPECT_EQ(block_number_, 401);
  EXPECT_EQ(reader_.CloseNdxReader(), kOk);
}

TEST_F(NdxReaderTest, WalkingAnIndexCostsOneReadPer400Records) {
  fs_.WriteFile("002.NDX", IndexFile(1000));
  // Counted through fs_, so this open does not enter the recorded calls.
  const std::int32_t count = CountNdxRecords(fs_, "002.NDX");
  ASSERT_EQ(count, 1000);
  reader_.OpenNdxReader("002.NDX");
  for (std::int32_t n = 1; n <= count; ++n) {
    ASSERT_TRUE(reader_.ReadNdx(n, &block_number_)) << n;
    ASSERT_EQ(block_number_, 3 * n);
    // Integer division gives the chunk: records 1 to 400 expect 1 read, 401 expects 2, 801 expects
    // 3.
    ASSERT_EQ(Reads("002.NDX"), static_cast<std::size_t>((n - 1) / 400 + 1));
  }
  EXPECT_EQ(recorded_.calls("002.NDX").asked[0], 2000u);
  EXPECT_EQ(reader_.CloseNdxReader(), kOk);
  EXPECT_EQ(console_.output(), "");
}

TEST_F(NdxReaderTest, RecordsThatDoNotExistAreReportedAsMissing) {
  fs_.WriteFile("BIG.NDX", IndexFile(400));
  fs_.WriteFile("003.NDX", IndexFile(2) + "xyz");  // a partial third record
  reader_.OpenNdxReader("BIG.NDX");
  ASSERT_TRUE(reader_.ReadNdx(300, &block_number_));
  EXPECT_EQ(reader_.CloseNdxReader(), kOk);

  reader_.OpenNdxReader("003.NDX");
  // Record 300 existed in the file opened before, so a cache surviving the close would serve it
  // here; record 3 has just 3 of its 5 bytes.
  for (std::int32_t n : {3, 300, 401, 0, -5, std::numeric_limits<std::int32_t>::max()}) {
    block_number_ = -7;
    EXPECT_FALSE(reader_.ReadNdx(n, &block_number_)) << n;
    EXPECT_EQ(block_number_, 0) << n;
  }
  ASSERT_TRUE(reader_.ReadNdx(2, &block_number_));
  EXPECT_EQ(block_number_, 6);
  EXPECT_EQ(Reads("003.NDX"), 1u);
  EXPECT_EQ(reader_.CloseNdxReader(), kOk);
  EXPECT_EQ(console_.output(), "");
}

TEST_F(NdxReaderTest, AnIndexThatCannotBeOpenedIsSilentUntilRead) {
  reader_.OpenNdxReader("MISSING.NDX");
  EXPECT_EQ(console_.output(), "");
  EXPECT_FALSE(reader_.ReadNdx(1, &block_number_));
  EXPECT_FALSE(reader_.ReadNdx(2, &block_number_));
  EXPECT_EQ(reader_.CloseNdxReader(), kFileNotOpen);
  EXPECT_EQ(reader_.error(), kFileNotFound);
  // Records 1 and 2 share a chunk, so one line covers both; the failed open and close add none.
  EXPECT_EQ(console_.output(), "NDX READ ERROR 103\n");
}

TEST(NdxReaderReadErrorTest, AFailedChunkIsReportedAndNotDecoded) {
  MemoryFileSystem memory;
  memory.WriteFile("001.IDX", IndexFile(10));
  RecordingFileSystem fs(memory);
  FakeConsole console;
  NdxReader reader(fs, console);
  std::int32_t block_number = -7;
  reader.OpenNdxReader("001.IDX");
  fs.fail_reads = true;
  EXPECT_FALSE(reader.ReadNdx(1, &block_number));
  EXPECT_EQ(block_number, 0);
  EXPECT_FALSE(reader.ReadNdx(2, &block_number));
  EXPECT_EQ(console.output(), "NDX READ ERROR 100\n");
  // The close reports on closing alone; the lost records show in error(), not in this status.
  EXPECT_EQ(reader.CloseNdxReader(), kOk);
}

}  // namespace
}  // namespace tarnway
