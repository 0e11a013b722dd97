#include "msgbase/msg_reader.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <string>

#include "common/console_prompts.h"

namespace tarnway {

namespace {

// Whole records of `record_size` bytes in a file of `size` bytes.
std::int32_t WholeRecords(std::int64_t size, std::int64_t record_size) {
  if (size <= 0) return 0;
  // 200 bytes hold 1 block of 128; the 72 left over are not counted. A quotient too large for 32
  // bits is capped, as the cast alone could give a wrong or negative count.
  return static_cast<std::int32_t>(
      std::min<std::int64_t>(size / record_size, std::numeric_limits<std::int32_t>::max()));
}

// Whole records of `record_size` bytes in the named file.
Status MeasureRecords(FileSystem& fs, const std::string& name, std::int64_t record_size,
                      std::int32_t* records) {
  *records = 0;
  std::unique_ptr<File> file;
  RETURN_IF_ERROR(fs.Open(name, OpenMode::kReadWrite, &file));
  std::int64_t size = 0;
  Status status = file->Size(&size);
  const Status closed = file->Close();
  if (status == kOk) status = closed;
  if (status == kOk && size < 0) status = kDiskReadError;
  if (status != kOk) return status;
  *records = WholeRecords(size, record_size);
  return kOk;
}

// Whole records in the named file; 0 when it cannot be opened or measured.
std::int32_t CountRecords(FileSystem& fs, const std::string& name, std::int64_t record_size) {
  std::int32_t records = 0;
  return MeasureRecords(fs, name, record_size, &records) == kOk ? records : 0;
}

// The chunk (from 1) that holds record n (from 1).
std::int32_t ChunkOf(std::int32_t n) { return (n - 1) / kChunkRecords + 1; }

// Reads chunk k of a file of `record_count` records into `cache`: one read
// call for the whole chunk. `*loaded` is the number of whole records read.
Status LoadChunk(File* file, std::int32_t k, std::size_t record_size,
                 std::uint8_t* cache, std::int32_t* loaded) {
  *loaded = 0;
  if (file == nullptr) return kFileNotOpen;
  if (cache == nullptr) return kNotEnoughMemory;
  const std::int64_t first = static_cast<std::int64_t>(k - 1) * kChunkRecords;
  Status status = file->Seek(first * static_cast<std::int64_t>(record_size));
  if (status != kOk) return status;
  const std::size_t capacity = kChunkRecords * record_size;
  std::size_t total = 0;
  RETURN_IF_ERROR(file->Read(cache, capacity, &total));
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

Status MeasureNdxRecords(FileSystem& fs, const std::string& name, std::int32_t* records) {
  return MeasureRecords(fs, name, kNdxRecordSize, records);
}

Status MeasureBlocks(FileSystem& fs, const std::string& name, std::int32_t* blocks) {
  return MeasureRecords(fs, name, kBlockSize, blocks);
}

// ---------------------------------------------------------------------------

ChunkedSource::ChunkedSource(std::size_t record_size, int chunks)
    : record_size_(record_size), chunks_(chunks) {}

// A source is only read: a close that fails loses nothing of it.
ChunkedSource::~ChunkedSource() {
  if (file_) file_->Close().IgnoreError();
}

Status ChunkedSource::Open(FileSystem& fs, const std::string& name) {
  if (file_) file_->Close().IgnoreError();  // as in the destructor
  file_.reset();
  count_ = 0;
  clock_ = 0;
  const std::size_t chunk_bytes = kChunkRecords * record_size_;
  cache_.reset(new (std::nothrow) std::uint8_t[static_cast<std::size_t>(chunks_) * chunk_bytes]);
  slots_.reset(new (std::nothrow) Slot[static_cast<std::size_t>(chunks_)]);
  error_ = fs.Open(name, OpenMode::kReadWrite, &file_);
  if (error_ != kOk) {
    file_.reset();
    return error_;
  }
  // A source that cannot be measured would read as empty: it fails as one
  // that cannot be opened.
  std::int64_t size = 0;
  error_ = file_->Size(&size);
  if (error_ != kOk) {
    file_->Close().IgnoreError();  // the failure is the measuring's
    file_.reset();
    return error_;
  }
  count_ = WholeRecords(size, static_cast<std::int64_t>(record_size_));
  return kOk;
}

const std::uint8_t* ChunkedSource::Record(std::int32_t n, Status* failed) {
  *failed = kOk;
  if (n < 1) return nullptr;
  // Without a file count_ is 0, and this test would turn every read into a silent miss; it is
  // skipped then so that Load can report kFileNotOpen.
  if (file_ && n > count_) return nullptr;  // past the end: nothing to read
  // Record 400 is still in chunk 1, as (400 - 1) / 400 + 1 = 1, and record 401 opens chunk 2.
  const std::int32_t k = ChunkOf(n);
  Slot* slot = nullptr;
  for (int i = 0; slots_ && i < chunks_; ++i) {
    if (slots_[i].chunk == k) slot = &slots_[i];
  }
  if (slot == nullptr) slot = Load(k, failed);
  if (slot == nullptr) return nullptr;
  // A failed chunk is stamped too, so it ages like a good one; it holds 0 records, so the index
  // test below refuses it.
  slot->used = ++clock_;
  const std::int32_t index = n - (k - 1) * kChunkRecords;  // 1 to 400
  if (index > slot->records) return nullptr;
  // With chunk 2 in slot 1, record 402 has index 2 and at = 400 + 1 = 401, byte 51,328 in a cache
  // of blocks. The pointer holds only until a later load, Open or Close reuses that memory.
  const std::size_t at = static_cast<std::size_t>(slot - slots_.get()) * kChunkRecords +
                         static_cast<std::size_t>(index - 1);
  return cache_.get() + at * record_size_;
}

ChunkedSource::Slot* ChunkedSource::Load(std::int32_t k, Status* failed) {
  if (!slots_) {  // closed, or the cache could not be had
    *failed = file_ ? kNotEnoughMemory : kFileNotOpen;
    if (error_ == kOk) error_ = *failed;
    return nullptr;
  }
  // The chunk used longest ago makes room.
  Slot* slot = std::min_element(slots_.get(), slots_.get() + chunks_,
                                [](const Slot& a, const Slot& b) { return a.used < b.used; });
  slot->chunk = k;
  const std::size_t first = static_cast<std::size_t>(slot - slots_.get()) * kChunkRecords;
  std::uint8_t* chunk = cache_ ? cache_.get() + first * record_size_ : nullptr;
  const Status status = LoadChunk(file_.get(), k, record_size_, chunk, &slot->records);
  if (status != kOk) {
    slot->records = 0;
    *failed = status;
    if (error_ == kOk) error_ = status;
  }
  return slot;
}

// error_ is left as it is, so error() still answers after the close.
Status ChunkedSource::Close() {
  const Status status = file_ ? file_->Close() : kFileNotOpen;
  file_.reset();
  cache_.reset();
  slots_.reset();
  count_ = 0;
  return status;
}

// ---------------------------------------------------------------------------

MsgReader::MsgReader(FileSystem& fs, Console& console)
    : fs_(fs), console_(console), source_(kBlockSize, 2) {}

void MsgReader::Report(const std::string& line) { source_.Note(WriteLine(console_, line)); }

void MsgReader::OpenMsgReader(const std::string& name) {
  const Status status = source_.Open(fs_, name);
  if (status != kOk) Report("OPEN RESOURCE ERROR " + std::to_string(status.code()));
}

bool MsgReader::ReadBlock(std::int32_t n, Block* block) {
  Status failed = kOk;
  const std::uint8_t* record = source_.Record(n, &failed);
  if (failed != kOk) Report("MESSAGE READ ERROR " + std::to_string(failed.code()));
  // A block that is not handed back reads as zeros; one that is, is copied
  // over without being cleared first.
  if (record == nullptr) {
    block->fill(0);
    return false;
  }
  std::memcpy(block->data(), record, kBlockSize);
  return true;
}

Status MsgReader::CloseMsgReader() {
  const Status status = source_.Close();
  if (status != kOk) Report("CLOSE RESOURCE " + std::to_string(status.code()));
  return status;
}

// ---------------------------------------------------------------------------

NdxReader::NdxReader(FileSystem& fs, Console& console)
    : fs_(fs), console_(console), source_(kNdxRecordSize, 1) {}

void NdxReader::OpenNdxReader(const std::string& name) {
  // Its status is the source's error from now on.
  source_.Open(fs_, name).IgnoreError();
}

bool NdxReader::ReadNdx(std::int32_t n, std::int32_t* block_number) {
  *block_number = 0;
  Status failed = kOk;
  const std::uint8_t* record = source_.Record(n, &failed);
  if (failed != kOk) {
    source_.Note(WriteLine(console_, "NDX READ ERROR " + std::to_string(failed.code())));
  }
  if (record == nullptr) return false;
  *block_number = MsbinToLong(record);
  return true;
}

Status NdxReader::CloseNdxReader() { return source_.Close(); }

}  // namespace tarnway
