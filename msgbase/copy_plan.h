// The order in which the import copies a packet's messages.
//
// The import appends the packet's messages conference by conference, each in
// the order of its index, and that order is what the database keeps. Most
// packets hold their messages in that order too, so walking the indexes reads
// MESSAGES.TMP from front to back, one read per chunk. Some doors write the
// messages in arrival order across the conferences instead; walking their
// indexes then reads the whole file once per conference.
//
// A CopyPlan holds the packet's index records, read before any message is
// copied, and tells which of the two walks a packet needs. For a packet in
// arrival order it reads the headers the records point at in file order,
// then, once the import has given each taken message its place in
// MESSAGES.DAT, copies the messages in file order to their places through a
// PlacedWriter. Either way MESSAGES.TMP is read about twice at most and the
// database comes out byte for byte as the index walk makes it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "msgbase/conf_rules.h"
#include "msgbase/msg_reader.h"
#include "msgbase/records.h"
#include "platform/console.h"
#include "platform/file_system.h"

namespace tarnway {

// Message blocks written to the places the plan gave them, in whatever
// order they come. Each stream (one per conference, or several conferences
// sharing one) gathers a run of consecutive blocks and writes it with one
// call when it is full or when the next block of the stream does not follow
// it. A failed write is reported as the message buffer reports its own:
// "Error in BufWrite" while blocks are put, "Error in CloseBuf" for what the
// flush writes.
class PlacedWriter {
 public:
  // `streams` runs of `run_blocks` blocks each (both at least 1).
  PlacedWriter(Console& console, File& file, std::size_t streams, std::int32_t run_blocks);
  PlacedWriter(const PlacedWriter&) = delete;
  PlacedWriter& operator=(const PlacedWriter&) = delete;

  // Block `place` (1-based) of the file gets `block`.
  void Put(std::size_t stream, std::int64_t place, const Block& block);
  // Writes every run that is not written yet.
  void Flush();
  // The first failure: a run that could not be written, 8 when the buffer
  // could not be had.
  Status status() const { return status_.status(); }
  std::int64_t writes() const { return writes_; }

 private:
  struct Run {
    std::int64_t first = 0;   // place of its first block
    std::int32_t blocks = 0;  // gathered so far
  };
  void Write(std::size_t stream, std::string_view failure);

  Console& console_;
  File& file_;
  const std::int32_t run_blocks_;
  std::vector<Run> runs_;
  std::unique_ptr<std::uint8_t[]> buffer_;  // streams x run_blocks blocks
  FirstError status_;
  std::int64_t writes_ = 0;
};

class CopyPlan {
 public:
  // The most records a plan holds (16 bytes each): a packet with more is
  // imported by walking its indexes.
  static constexpr std::size_t kMaxRecords = 32768;

  // The next record of the packet's indexes, in import order (conference
  // after conference, each in index order): the block it points at.
  void Reserve(std::size_t records);
  void Add(std::int32_t block);
  std::size_t size() const { return blocks_.size(); }
  // The block record i points at.
  std::int32_t BlockAt(std::size_t i) const { return blocks_[i]; }

  // The records [first, end) of one index.
  struct Range {
    std::size_t first = 0;
    std::size_t end = 0;
  };
  // Whether walking `walked` in turn would read the message file (of
  // `source_blocks` blocks, through MsgReader's cache) more than once over,
  // plus two reads per range. Each message is taken to reach to the next
  // block a record points at.
  bool WalkIsScattered(std::int32_t source_blocks, const std::vector<Range>& walked) const;

  // Reads the header of every record, in file order. Returns the first
  // record (in import order) that points at no message header: below block
  // 2, past the end of the file, or at a block that fails HeaderIsValid;
  // size() when every record points at one. A failure to read is the
  // reader's error.
  std::size_t ReadHeaders(MsgReader& source, const PacketInfo& packet);

  // What the header of record i (in import order) says: its blocks (0 when
  // it is damaged, could not be read or runs past the end of the file) and
  // whether it is to or from the user.
  struct Header {
    std::int32_t blocks = 0;
    UserMatch match{false, false};
  };
  Header HeaderOf(std::size_t i) const;
  // Record i's message goes to block `place` of MESSAGES.DAT (0: not
  // taken). Replaces what HeaderOf tells.
  void Place(std::size_t i, std::int32_t place);

  // Copies every placed message (of a place other than 0) in file order,
  // stamping its header, into streams of `writer` by the conference of each
  // record (`conference_of` gives it for a record in import order).
  template <typename ConferenceOf, typename Stamp>
  void Copy(MsgReader& source, PlacedWriter& writer, std::size_t streams,
            ConferenceOf conference_of, Stamp stamp);

 private:
  struct Entry {
    std::int32_t block;  // in MESSAGES.TMP
    std::uint32_t index; // in import order
  };
  void Sort();

  std::vector<std::int32_t> blocks_; // per record in import order
  std::vector<Entry> order_;         // import order until sorted, then file order
  std::vector<std::uint32_t> slot_; // per record in import order: header, then place
  std::vector<bool> placed_;        // per record in import order: Place was called
  bool sorted_ = false;
};

template <typename ConferenceOf, typename Stamp>
void CopyPlan::Copy(MsgReader& source, PlacedWriter& writer, std::size_t streams,
                    ConferenceOf conference_of, Stamp stamp) {
  for (const Entry& e : order_) {
    if (!placed_[e.index]) continue;  // of an index the import leaves
    const std::int32_t place = static_cast<std::int32_t>(slot_[e.index]);
    if (place == 0) continue;
    MsgHeader header;
    // The header was read well before. One that cannot be read now has been
    // reported by the reader, and the import fails with the read error, so
    // the database it was written into is not kept.
    if (!source.ReadBlock(e.block, &header)) continue;
    const std::int32_t blocks = HeaderBlockCount(header);
    stamp(header);
    const std::size_t stream = conference_of(e.index) % streams;
    writer.Put(stream, place, header);
    Block text;
    for (std::int32_t j = 1; j < blocks; ++j) {
      // A failed read is reported by the reader; the message keeps its length.
      (void)source.ReadBlock(e.block + j, &text);
      writer.Put(stream, std::int64_t{place} + j, text);
    }
  }
}

}  // namespace tarnway
