// Whole runs of the tarnway binary on a packet and a stored database
// archive, with the real archivers, against the same archiver commands run
// alone on the same files; the read and write system calls of a run on the
// message base (strace); and the peak resident memory of the tarnway
// process for bases of several sizes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "bench/call_counts.h"
#include "bench/data_set.h"
#include "bench/measure.h"

namespace tarnway::bench {

// A generated packet (MakePacket) and how its messages lie.
struct LayoutPacket {
  PacketLayout layout = PacketLayout::kGrouped;
  std::string dir;
};

struct WholeRunOptions {
  std::string tarnway;  // the binary
  std::string scratch;  // where the runs work; emptied first
  // The packets; the first (grouped) also makes the run with the repack due
  // and the traced run.
  std::vector<LayoutPacket> packets;
  std::string base_dir;  // a generated base (MakeBase)
  int rounds = 5;
};

// The daily runs (no repack due) of one packet.
struct LayoutRuns {
  PacketLayout layout = PacketLayout::kGrouped;
  std::int64_t packet_archive_bytes = 0;
  PairedTimes daily;            // against the archivers alone
  PairedTimes daily_replacing;  // against the archivers and the replacement
  long peak_kib = 0;            // of one run, measured apart
};

struct WholeRunFigures {
  bool imported = false;  // false: the binary did not import the packet (why says why)
  std::string why;
  std::vector<LayoutRuns> layouts;  // in the order of the packets
  PairedTimes repack;  // a run with the repack due, against the archivers alone
  // The floors of the second comparison are the archivers followed by the
  // replacement of the stored archive as a safe tool makes it: the new
  // archive written out (fsync), renamed over the stored one, and the
  // directory written out (fsync).
  PairedTimes repack_replacing;
  std::int64_t packet_archive_bytes = 0;
  std::int64_t database_archive_bytes = 0;
  // The read and write system calls of one daily run on the message base,
  // by kind of file; `traced` is false when strace is not there.
  bool traced = false;
  CallCounts messages, indexes, lists;
};

WholeRunFigures RunWholeBench(const WholeRunOptions& options);

struct PeakMemory {
  std::int64_t base_megabytes = 0;
  std::int64_t base_messages = 0;
  long peak_kib = 0;  // median over the rounds
  double seconds = 0;
  bool ok = false;
};

// One repack run per round into a base of each size, each generated just
// before and removed after; with `reader_files`, the base holds the reader's
// read marks and extended headers (AddReaderFiles) as well.
std::vector<PeakMemory> MeasurePeakMemory(const std::string& tarnway, const std::string& scratch,
                                          const std::vector<std::int64_t>& base_megabytes,
                                          int rounds, bool reader_files = false);

}  // namespace tarnway::bench
