#include "msgbase/msg_reader.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <string>

#include "run/console_prompts.h"

namespace tarnway {

namespace {

// Whole records of `record_size` bytes in the named file; 0 when it cannot
// be opened or measured.
std::int32_t CountRecords(FileSystem& fs, const std::string& name, std::int64_t record_size) {
  std::unique_ptr<File> file;
  if (fs.Open(name, OpenMode::kReadWrite, &file) != kOk) return 0;
  std::int64_t size = 0;
  const Status status = file->Size(&size);
  file->Close().IgnoreError();
  if (status != kOk || size < 0) return 0;
  return static_cast<std::int32_t>(
      std::min<std::int64_t>(size / record_size, std::numeric_limits<std::int32_t>::max()));
}

// Opens `name` as a source and measures it in whole records.
Status OpenSource(FileSystem& fs, const std::string& name, std::int64_t record_size,
                  std::unique_ptr<File>* file, std::int32_t* record_count) {
  *record_count = 0;
  file->reset();
  const Status status = fs.Open(name, OpenMode::kReadWrite, file);
  if (status != kOk) {
    file->reset();
    return status;
  }
  std::int64_t size = 0;
  if ((*file)->Size(&size) == kOk && size > 0) {
    *record_count = static_cast<std::int32_t>(
        std::min<std::int64_t>(size / record_size, std::numeric_limits<std::int32_t>::max()));
  }
  return kOk;
}

// The chunk (from 1) that holds record n (from 1).
std::int32_t ChunkOf(std::int32_t n) { return (n - 1) / kChunkRecords + 1; }

// Loads chunk k of a source into `cache`: one read call for the whole chunk
// (more only when the file hands back less than it holds). `*loaded` is the
// number of whole records read.
Status LoadChunk(File* file, std::int32_t k, std::int32_t record_count, std::size_t record_size,
                 std::uint8_t* cache, std::int32_t* loaded) {
  *loaded = 0;
  if (file == nullptr) return kFileNotOpen;
  if (cache == nullptr) return kNotEnoughMemory;
  const std::int64_t first = static_cast<std::int64_t>(k - 1) * kChunkRecords;
  Status status = file->Seek(first * static_cast<std::int64_t>(record_size));
  if (status != kOk) return status;
  const std::size_t capacity = kChunkRecords * record_size;
  const std::int64_t expected_records =
      std::clamp<std::int64_t>(record_count - first, 0, kChunkRecords);
  const std::size_t expected = static_cast<std::size_t>(expected_records) * record_size;
  std::size_t total = 0;
  do {
    std::size_t got = 0;
    status = file->Read(cache + total, capacity - total, &got);
    if (status != kOk) return status;
    if (got == 0) break;
    total += got;
  } while (total < expected);
  *loaded = static_cast<std::int32_t>(total / record_size);
  return kOk;
}

}  // namespace

std::int32_t CountNdxRecords(FileSystem& fs, const std::string& name) {
  return CountRecords(fs, name, kNdxRecordSize);
}

std::int32_t CountBlocks(FileSystem& fs, const std::string& name) {
  return CountRecords(fs, name, kBlockSize);
}

// ---------------------------------------------------------------------------

MsgReader::MsgReader(FileSystem& fs, Console& console) : fs_(fs), console_(console) {}

MsgReader::~MsgReader() {
  if (file_) file_->Close().IgnoreError();
}

void MsgReader::OpenMsgReader(const std::string& name) {
  if (file_) file_->Close().IgnoreError();
  cache_.reset(new (std::nothrow) std::uint8_t[kChunkRecords * kBlockSize]);
  loaded_chunk_ = 0;
  loaded_blocks_ = 0;
  const Status status = OpenSource(fs_, name, kBlockSize, &file_, &block_count_);
  error_ = status;
  if (status != kOk) WriteLine(console_, "OPEN RESOURCE ERROR " + std::to_string(status.code()));
}

bool MsgReader::ReadBlock(std::int32_t n, Block* block) {
  // A block that is not handed back reads as zeros; one that is, is copied
  // over without being cleared first.
  auto missing = [block]() {
    block->fill(0);
    return false;
  };
  if (n < 1) return missing();
  if (file_ && n > block_count_) return missing();  // past the end: nothing to read
  const std::int32_t k = ChunkOf(n);
  if (k != loaded_chunk_) {
    // Chunk k is the one the cache stands for from now on, even when its
    // read fails: a failed chunk is neither read nor reported again for each
    // of its blocks, and none of them is handed back.
    loaded_chunk_ = k;
    const Status status =
        LoadChunk(file_.get(), k, block_count_, kBlockSize, cache_.get(), &loaded_blocks_);
    if (status != kOk) {
      loaded_blocks_ = 0;
      if (error_ == kOk) error_ = status;
      block->fill(0);
      WriteLine(console_, "MESSAGE READ ERROR " + std::to_string(status.code()));
      return false;
    }
  }
  const std::int32_t slot = n - (k - 1) * kChunkRecords;  // 1 to 400
  if (slot > loaded_blocks_) return missing();
  std::memcpy(block->data(), cache_.get() + static_cast<std::size_t>(slot - 1) * kBlockSize,
              kBlockSize);
  return true;
}

void MsgReader::CloseMsgReader() {
  const Status status = file_ ? file_->Close() : kFileNotOpen;
  file_.reset();
  cache_.reset();
  block_count_ = 0;
  loaded_chunk_ = 0;
  loaded_blocks_ = 0;
  if (status != kOk) WriteLine(console_, "CLOSE RESOURCE " + std::to_string(status.code()));
}

std::int32_t MsgReader::block_count() const { return block_count_; }

// ---------------------------------------------------------------------------

NdxReader::NdxReader(FileSystem& fs, Console& console) : fs_(fs), console_(console) {}

NdxReader::~NdxReader() {
  if (file_) file_->Close().IgnoreError();
}

void NdxReader::OpenNdxReader(const std::string& name) {
  if (file_) file_->Close().IgnoreError();
  cache_.reset(new (std::nothrow) std::uint8_t[kChunkRecords * kNdxRecordSize]);
  loaded_chunk_ = 0;
  loaded_records_ = 0;
  error_ = OpenSource(fs_, name, kNdxRecordSize, &file_, &record_count_);
}

bool NdxReader::ReadNdx(std::int32_t n, std::int32_t* block_number) {
  *block_number = 0;
  if (n < 1) return false;
  if (file_ && n > record_count_) return false;
  const std::int32_t k = ChunkOf(n);
  if (k != loaded_chunk_) {
    loaded_chunk_ = k;
    const Status status = LoadChunk(file_.get(), k, record_count_, kNdxRecordSize, cache_.get(),
                                    &loaded_records_);
    if (status != kOk) {
      loaded_records_ = 0;
      if (error_ == kOk) error_ = status;
      WriteLine(console_, "NDX READ ERROR " + std::to_string(status.code()));
      return false;
    }
  }
  const std::int32_t slot = n - (k - 1) * kChunkRecords;
  if (slot > loaded_records_) return false;
  *block_number = MsbinToLong(cache_.get() + static_cast<std::size_t>(slot - 1) * kNdxRecordSize);
  return true;
}

void NdxReader::CloseNdxReader() {
  if (file_) file_->Close().IgnoreError();
  file_.reset();
  cache_.reset();
  record_count_ = 0;
  loaded_chunk_ = 0;
  loaded_records_ = 0;
}

}  // namespace tarnway
