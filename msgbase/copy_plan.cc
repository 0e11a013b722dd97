/*
 * Judges whether copying messages in index order would load the source file too often, and
 * supplies the parts of a copy in block order instead. CopyPlan keeps the records in import order
 * and also in a list it sorts by block, where each entry carries its import index to tie the two
 * together. ReadHeaders must run before HeaderOf or Place, since it sizes the slots that hold
 * first a header and then a destination. PlacedWriter gathers consecutive blocks per stream in one
 * shared buffer and needs a final Flush to write what remains.
 */
#include "msgbase/copy_plan.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "common/console_prompts.h"

namespace tarnway {

namespace {

// A header as a plan slot holds it: its blocks and the two user flags.
constexpr std::uint32_t kToUser = 1u << 31;
constexpr std::uint32_t kFromUser = 1u << 30;
// The low 30 bits: a slot of 0x80000003 is a message of 3 blocks with the to-user flag set.
constexpr std::uint32_t kBlocks = kFromUser - 1;

std::int32_t ChunkOf(std::int64_t block) {
  return static_cast<std::int32_t>((block - 1) / kChunkRecords + 1);
}

// The chunks a walk loads through a cache of the two chunks used last.
class CacheModel {
 public:
  // Chunks count from 1, so 0 marks an empty place. Going back to the older chunk swaps the two
  // without a load, while a third chunk drives the older one out. Touching 1, 2, 1, 3, 2 makes 4
  // loads: only the second 1 is free.
  void Touch(std::int32_t chunk) {
    if (chunk == last_) return;
    if (chunk != before_) ++loads_;
    before_ = last_;
    last_ = chunk;
  }
  std::int64_t loads() const { return loads_; }

 private:
  std::int32_t last_ = 0;
  std::int32_t before_ = 0;
  std::int64_t loads_ = 0;
};

}  // namespace

// ---------------------------------------------------------------------------

PlacedWriter::PlacedWriter(Console& console, File& file, std::size_t streams,
                           std::int32_t run_blocks)
    : console_(console), file_(file), run_blocks_(std::max(1, run_blocks)),
      runs_(std::max<std::size_t>(1, streams)) {
  buffer_.reset(new (std::nothrow)
                    std::uint8_t[runs_.size() * static_cast<std::size_t>(run_blocks_) * kBlockSize]);
  // It stands in for the buffer of the message file: without it nothing is
  // written, and the import fails.
  if (!buffer_) status_.Note(kNotEnoughMemory);
}

void PlacedWriter::Put(std::size_t stream, std::int64_t place, const Block& block) {
  if (!buffer_) return;
  Run& run = runs_[stream];
  // A full run waits for the stream's next block, so one that turns out to be the last is left to
  // Flush. With runs of 2, places 1 and 2 are written when 3 arrives.
  if (run.blocks > 0 && (place != run.first + run.blocks || run.blocks == run_blocks_)) {
    Write(stream, "Error in BufWrite");
  }
  if (run.blocks == 0) run.first = place;
  std::uint8_t* slot =
      buffer_.get() +
      (stream * static_cast<std::size_t>(run_blocks_) + static_cast<std::size_t>(run.blocks)) *
          kBlockSize;
  std::memcpy(slot, block.data(), kBlockSize);
  ++run.blocks;
}

void PlacedWriter::Flush() {
  for (std::size_t stream = 0; stream < runs_.size(); ++stream) {
    if (runs_[stream].blocks > 0) Write(stream, "Error in CloseBuf");
  }
}

void PlacedWriter::Write(std::size_t stream, std::string_view failure) {
  Run& run = runs_[stream];
  const std::uint8_t* data = buffer_.get() + stream * static_cast<std::size_t>(run_blocks_) * kBlockSize;
  ++writes_;
  Status written = file_.Seek((run.first - 1) * std::int64_t{kBlockSize});
  if (written == kOk) written = file_.Write(data, static_cast<std::size_t>(run.blocks) * kBlockSize);
  // A failed run is dropped like a written one, so later runs are still tried. Each failure prints
  // its own line.
  if (written != kOk) {
    status_.Note(written);
    status_.Note(WriteLine(console_, failure));
  }
  run.blocks = 0;
}

// ---------------------------------------------------------------------------

void CopyPlan::Reserve(std::size_t records) {
  blocks_.reserve(records);
  order_.reserve(records);
}

// Add every record before the first Sort: sorted_ is never cleared, so a later entry would stay
// out of order at the end.
void CopyPlan::Add(std::int32_t block) {
  order_.push_back({block, static_cast<std::uint32_t>(order_.size())});
  blocks_.push_back(block);
}

bool CopyPlan::WalkIsScattered(std::int32_t source_blocks,
                               const std::vector<Range>& walked) const {
  // Where each message ends: where the next block any record points at
  // begins, or the end of the file. Once the headers are read, the records
  // are in block order already.
  std::vector<std::int32_t> sorted;
  if (!sorted_) {
    sorted = blocks_;
    std::sort(sorted.begin(), sorted.end());
  }
  const auto next_start = [&](std::int32_t block) -> const std::int32_t* {
    if (!sorted_) {
      const auto next = std::upper_bound(sorted.begin(), sorted.end(), block);
      return next == sorted.end() ? nullptr : &*next;
    }
    const auto next = std::upper_bound(order_.begin(), order_.end(), block,
                                       [](std::int32_t b, const Entry& e) { return b < e.block; });
    return next == order_.end() ? nullptr : &next->block;
  };

  // A file of 10 chunks walked in 3 ranges is allowed 10 + 6 + 8 = 24 loads; the 25th settles the
  // answer.
  const std::int64_t allowed =
      ChunkOf(source_blocks) + 2 * static_cast<std::int64_t>(walked.size()) + 8;
  CacheModel cache;
  for (const Range& range : walked) {
    for (std::size_t i = range.first; i < range.end; ++i) {
      const std::int32_t block = blocks_[i];
      if (block < 1 || block > source_blocks) continue;  // nothing to read
      const std::int32_t* next = next_start(block);
      // The search skips records that share this block. With records at 2, 2 and 9 in a file of 20
      // blocks, both messages at 2 end at 8 and the one at 9 ends at 20.
      const std::int64_t end = next == nullptr ? source_blocks : std::min(*next - 1, source_blocks);
      for (std::int32_t c = ChunkOf(block); c <= ChunkOf(end); ++c) {
        cache.Touch(c);
        if (cache.loads() > allowed) return true;
      }
    }
  }
  return false;
}

void CopyPlan::Sort() {
  if (sorted_) return;
  std::sort(order_.begin(), order_.end(), [](const Entry& a, const Entry& b) {
    return a.block != b.block ? a.block < b.block : a.index < b.index;
  });
  sorted_ = true;
}

std::size_t CopyPlan::ReadHeaders(MsgReader& source, const PacketInfo& packet) {
  Sort();
  slot_.assign(order_.size(), 0);
  placed_.assign(order_.size(), false);
  std::size_t first_damaged = order_.size();
  std::uint32_t header_slot = 0;
  bool header = false;
  for (std::size_t k = 0; k < order_.size(); ++k) {
    const Entry& e = order_[k];
    // Records sharing a block are neighbours after the sort, so the later ones reuse the result
    // and the block is read once.
    if (k == 0 || e.block != order_[k - 1].block) {
      header_slot = 0;
      MsgHeader block;
      // Block 1 is the producer's.
      header = e.block >= 2 && source.ReadBlock(e.block, &block) && HeaderIsValid(block);
      const std::int32_t blocks = header ? HeaderBlockCount(block) : 0;
      // A message that runs past the end of the file is damaged too, and
      // not taken.
      if (header && std::int64_t{e.block} + blocks - 1 <= source.block_count()) {
        const UserMatch match = MatchUser(block, packet);
        header_slot = static_cast<std::uint32_t>(blocks) | (match.to_user ? kToUser : 0) |
                      (match.from_user ? kFromUser : 0);
      }
    }
    slot_[e.index] = header_slot;
    // File order meets the import indexes in any order, hence the minimum. A valid header whose
    // message runs past the end leaves a slot of 0 but does not count here.
    if (!header) first_damaged = std::min<std::size_t>(first_damaged, e.index);
  }
  return first_damaged;
}

CopyPlan::Header CopyPlan::HeaderOf(std::size_t i) const {
  const std::uint32_t slot = slot_[i];
  Header h;
  h.blocks = static_cast<std::int32_t>(slot & kBlocks);
  h.match = {(slot & kToUser) != 0, (slot & kFromUser) != 0};
  return h;
}

void CopyPlan::Place(std::size_t i, std::int32_t place) {
  slot_[i] = static_cast<std::uint32_t>(place);
  placed_[i] = true;
}

}  // namespace tarnway
