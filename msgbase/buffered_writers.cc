#include "msgbase/buffered_writers.h"

#include <cstring>
#include <new>

#include "common/console_prompts.h"
#include "common/run_stop.h"

namespace tarnway {

namespace {

// The buffer of 400 records of `record_size` bytes; when the heap cannot
// supply it the run ends with `line` and exit code 0.
std::unique_ptr<std::uint8_t[]> AllocateSlots(Console& console, std::size_t record_size,
                                              std::string_view line) {
  std::unique_ptr<std::uint8_t[]> slots(new (std::nothrow)
                                            std::uint8_t[kBatchRecords * record_size]);
  if (!slots) StopWithMessage(console, line);
  return slots;
}

// Adds one record, writing the full buffer out first with a single write.
// False when that write failed; the batch is dropped either way. The record
// size is fixed at compile time, so that the copy of each record is a few
// moves rather than a call.
template <std::size_t kRecordSize>
bool AddRecord(File& file, std::uint8_t* slots, std::int32_t* next_slot, const void* record) {
  bool written = true;
  if (*next_slot > kBatchRecords) {
    written = file.Write(slots, kBatchRecords * kRecordSize) == kOk;
    *next_slot = 1;
  }
  std::memcpy(slots + static_cast<std::size_t>(*next_slot - 1) * kRecordSize, record,
              kRecordSize);
  ++*next_slot;
  return written;
}

// Writes the records the buffer holds, if any, with a single write.
bool Flush(File& file, const std::uint8_t* slots, std::int32_t next_slot,
           std::size_t record_size) {
  if (next_slot == 1) return true;
  return file.Write(slots, static_cast<std::size_t>(next_slot - 1) * record_size) == kOk;
}

constexpr std::string_view kNoMemForFBuf = "Cant allocate enough mem for FBuf";
constexpr std::string_view kNoMemForIBuf = "Cant allocate enough mem for IBuf write";

}  // namespace

FBuf::FBuf(Console& console)
    : console_(console), slots_(AllocateSlots(console, kBlockSize, kNoMemForFBuf)) {}

void FBuf::BufWrite(File& file, const Block& block) {
  // A buffer released by CloseBuf is taken anew rather than written through.
  if (!slots_) {
    slots_ = AllocateSlots(console_, kBlockSize, kNoMemForFBuf);
    next_slot_ = 1;
  }
  if (!AddRecord<kBlockSize>(file, slots_.get(), &next_slot_, block.data())) {
    write_failed_ = true;
    WriteLine(console_, "Error in BufWrite");
  }
}

void FBuf::CloseBuf(File& file) {
  const bool written = !slots_ || Flush(file, slots_.get(), next_slot_, kBlockSize);
  slots_.reset();
  next_slot_ = 1;
  if (!written) {
    write_failed_ = true;
    WriteLine(console_, "Error in CloseBuf");
  }
}

IBuf::IBuf(Console& console)
    : console_(console), slots_(AllocateSlots(console, kNdxRecordSize, kNoMemForIBuf)) {}

void IBuf::BufIWrite(File& file, const NdxRecord& record) {
  if (!slots_) {
    slots_ = AllocateSlots(console_, kNdxRecordSize, kNoMemForIBuf);
    next_slot_ = 1;
  }
  if (!AddRecord<kNdxRecordSize>(file, slots_.get(), &next_slot_, record.data())) {
    write_failed_ = true;
    WriteLine(console_, "Error in BufIWrite");
  }
}

void IBuf::CloseIBuf(File& file) {
  const bool written = !slots_ || Flush(file, slots_.get(), next_slot_, kNdxRecordSize);
  slots_.reset();
  next_slot_ = 1;
  if (!written) {
    write_failed_ = true;
    WriteLine(console_, "Error in CloseIBuf");
  }
}

}  // namespace tarnway
