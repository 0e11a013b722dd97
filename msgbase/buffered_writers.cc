#include "msgbase/buffered_writers.h"

#include <cstring>
#include <new>

#include "common/console_prompts.h"

namespace tarnway {

namespace {

// The buffer of 400 records of `record_size` bytes; empty, and 8 noted in
// `status`, when the heap cannot supply it.
std::unique_ptr<std::uint8_t[]> AllocateSlots(std::size_t record_size, FirstError& status) {
  std::unique_ptr<std::uint8_t[]> slots(new (std::nothrow)
                                            std::uint8_t[kBatchRecords * record_size]);
  if (!slots) status.Note(kNotEnoughMemory);
  return slots;
}

}  // namespace

template <typename Record, const BufferLines& kLines>
RecordBuffer<Record, kLines>::RecordBuffer(Console& console)
    : console_(console), slots_(AllocateSlots(sizeof(Record), status_)) {}

template <typename Record, const BufferLines& kLines>
void RecordBuffer<Record, kLines>::Add(File& file, const Record& record) {
  if (!slots_) {
    slots_ = AllocateSlots(sizeof(Record), status_);
    if (!slots_) return;
    next_slot_ = 1;
  }
  Status written = kOk;
  if (next_slot_ > kBatchRecords) {
    written = file.Write(slots_.get(), kBatchRecords * sizeof(Record));
    next_slot_ = 1;
  }
  // The record size is fixed at compile time: the copy is a few moves rather
  // than a call.
  std::memcpy(slots_.get() + static_cast<std::size_t>(next_slot_ - 1) * sizeof(Record),
              record.data(), sizeof(Record));
  ++next_slot_;
  if (written != kOk) {
    status_.Note(written);
    status_.Note(WriteLine(console_, kLines.add_failed));
  }
}

template <typename Record, const BufferLines& kLines>
void RecordBuffer<Record, kLines>::Close(File& file) {
  const Status written =
      !slots_ || next_slot_ == 1
          ? kOk
          : file.Write(slots_.get(), static_cast<std::size_t>(next_slot_ - 1) * sizeof(Record));
  slots_.reset();
  next_slot_ = 1;
  if (written != kOk) {
    status_.Note(written);
    status_.Note(WriteLine(console_, kLines.close_failed));
  }
}

// A record's bytes are the whole of its type: 128 and 5.
static_assert(sizeof(Block) == kBlockSize && sizeof(NdxRecord) == kNdxRecordSize);

template class RecordBuffer<Block, kFBufLines>;
template class RecordBuffer<NdxRecord, kIBufLines>;

}  // namespace tarnway
