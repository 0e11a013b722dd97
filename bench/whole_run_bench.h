// Whole runs of the tarnway binary on a packet and a stored database
// archive, with the real archivers, against the same archiver commands run
// alone on the same files; the read and write system calls of a run on the
// message base (strace); and the peak resident memory of the tarnway
// process for bases of several sizes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "bench/counting_file_system.h"
#include "bench/data_set.h"
#include "bench/measure.h"

namespace tarnway::bench {

struct WholeRunOptions {
  std::string tarnway;     // the binary
  std::string scratch;     // where the runs work; emptied first
  std::string packet_dir;  // a generated packet (MakePacket)
  std::string base_dir;    // a generated base (MakeBase)
  int rounds = 5;
};

struct WholeRunFigures {
  bool imported = false;  // false: the binary did not import the packet (why says why)
  std::string why;
  PairedTimes daily;   // a run with no repack due, against the archivers alone
  PairedTimes repack;  // a run with the repack due, against the archivers alone
  // The same runs against the archivers alone followed by the rename of the
  // new database archive over the stored one, as the binary replaces it.
  PairedTimes daily_replacing;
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
