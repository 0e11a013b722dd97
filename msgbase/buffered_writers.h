// Write buffers of the database's message blocks (FBuf) and index records
// (IBuf). Records are gathered and written 400 at a time with one write call
// per batch, at the file's current position. The caller opens and positions
// the file, and closes it after CloseBuf / CloseIBuf.
//
// A batch whose write fails is reported by one console line and dropped;
// writing goes on with the next record. The first failure (the write's, then
// the report line's own when the console cannot take it) stays in status(),
// so that a database that lost records is never taken for a whole one: the
// caller reads it where its writing ends.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "msgbase/records.h"
#include "platform/console.h"
#include "platform/file_system.h"

namespace tarnway {

inline constexpr std::int32_t kBatchRecords = 400;

// The console lines of one kind of buffer.
struct BufferLines {
  std::string_view add_failed;    // a full batch could not be written
  std::string_view close_failed;  // the last batch could not be written
};

inline constexpr BufferLines kFBufLines = {"Error in BufWrite", "Error in CloseBuf"};
inline constexpr BufferLines kIBufLines = {"Error in BufIWrite", "Error in CloseIBuf"};

// The design both buffers share, for records of one fixed-size type.
template <typename Record, const BufferLines& kLines>
class RecordBuffer {
 public:
  // Allocates the 400-record buffer; one that cannot be had is 8 in
  // status(), and nothing is written through it.
  explicit RecordBuffer(Console& console);
  RecordBuffer(const RecordBuffer&) = delete;
  RecordBuffer& operator=(const RecordBuffer&) = delete;

  // The first failure since construction: a lost batch, or 8.
  Status status() const { return status_.status(); }

 protected:
  // Adds the record, writing the full buffer out first (one line for a batch
  // that fails). A buffer released by Close is taken anew.
  void Add(File& file, const Record& record);
  // Writes out what the buffer holds and releases the buffer; the file stays
  // open.
  void Close(File& file);

 private:
  Console& console_;
  FirstError status_;  // before the slots, whose allocation notes its failure here
  std::unique_ptr<std::uint8_t[]> slots_;
  std::int32_t next_slot_ = 1;
};

class FBuf : public RecordBuffer<Block, kFBufLines> {
 public:
  using RecordBuffer::RecordBuffer;
  void BufWrite(File& file, const Block& block) { Add(file, block); }
  void CloseBuf(File& file) { Close(file); }
};

class IBuf : public RecordBuffer<NdxRecord, kIBufLines> {
 public:
  using RecordBuffer::RecordBuffer;
  void BufIWrite(File& file, const NdxRecord& record) { Add(file, record); }
  void CloseIBuf(File& file) { Close(file); }
};

}  // namespace tarnway
