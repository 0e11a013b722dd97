// Write buffers of the database's message blocks (FBuf) and index records
// (IBuf). Records are gathered and written 400 at a time with one write call
// per batch, at the file's current position. The caller opens and positions
// the file, and closes it after CloseBuf / CloseIBuf.
//
// A batch whose write fails is reported by one console line and dropped;
// writing goes on with the next record. The loss stays recorded in
// write_failed(), so that a database that lost records is never taken for a
// whole one.
#pragma once

#include <cstdint>
#include <memory>

#include "msgbase/records.h"
#include "platform/console.h"
#include "platform/file_system.h"

namespace tarnway {

inline constexpr std::int32_t kBatchRecords = 400;

class FBuf {
 public:
  // Allocates the 400-block buffer; when it cannot, writes "Cant allocate
  // enough mem for FBuf" and stops the run with exit code 0.
  explicit FBuf(Console& console);
  FBuf(const FBuf&) = delete;
  FBuf& operator=(const FBuf&) = delete;

  // Adds the block, writing the full buffer out first ("Error in BufWrite"
  // once for a batch that fails).
  void BufWrite(File& file, const Block& block);
  // Writes out what the buffer holds ("Error in CloseBuf" on failure) and
  // releases the buffer; the file stays open.
  void CloseBuf(File& file);
  // True when any batch was lost since construction.
  bool write_failed() const { return write_failed_; }

 private:
  Console& console_;
  std::unique_ptr<std::uint8_t[]> slots_;
  std::int32_t next_slot_ = 1;
  bool write_failed_ = false;
};

class IBuf {
 public:
  // "Cant allocate enough mem for IBuf write" and exit code 0 when the
  // buffer cannot be had.
  explicit IBuf(Console& console);
  IBuf(const IBuf&) = delete;
  IBuf& operator=(const IBuf&) = delete;

  void BufIWrite(File& file, const NdxRecord& record);  // "Error in BufIWrite"
  void CloseIBuf(File& file);                           // "Error in CloseIBuf"
  bool write_failed() const { return write_failed_; }

 private:
  Console& console_;
  std::unique_ptr<std::uint8_t[]> slots_;
  std::int32_t next_slot_ = 1;
  bool write_failed_ = false;
};

}  // namespace tarnway
