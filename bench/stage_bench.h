// The message-base stages timed through the library (the import, the index
// pruning and the repack) against the plain copies that move the same bytes,
// and the read and write calls an import makes on the message base.
#pragma once

#include <cstdint>
#include <string>

#include "bench/call_counts.h"
#include "bench/measure.h"

namespace tarnway::bench {

struct StageOptions {
  std::string scratch;     // where the rounds work; emptied first
  std::string packet_dir;  // a generated packet (MakePacket)
  std::string base_dir;    // a generated base (MakeBase)
  int conferences = 0;
  int rounds = 5;
};

// What the import was given and what it did, for judging the call counts.
struct ImportShape {
  std::int64_t packet_blocks = 0;     // MESSAGES.TMP
  std::int64_t imported_blocks = 0;   // appended to MESSAGES.DAT
  std::int64_t packet_records = 0;    // in the conference .IDX files
  std::int64_t old_index_bytes = 0;   // the base's conference .NDX files
  // Whole or partial batches: 400 records of each packet index, and the
  // 20,000-byte pieces in which each old index is appended behind the new
  // records.
  std::int64_t index_batches = 0;
  std::int64_t old_index_pieces = 0;
  std::int64_t list_records = 0;      // single records written to the two lists
  int conference_files = 0;           // packet .IDX files imported
};

struct StageFigures {
  PairedTimes import;  // ImportMessages against appending MESSAGES.TMP and copying the indexes
  PairedTimes repack;  // RepackMessageBase keeping every message against copying MESSAGES.DAT
  PairedTimes prune;   // PruneConferenceIndexes against cutting the same files
  std::int64_t base_bytes = 0;  // MESSAGES.DAT before the repack
  CallCounts messages, indexes, lists;  // the calls of one import, through the counting layer
  ImportShape shape;
};

StageFigures RunStageBench(const StageOptions& options);

// The import alone, of the packet `options` names: timed against its floor
// and counted as RunStageBench counts it.
struct ImportFigures {
  PairedTimes import;
  CallCounts messages, indexes, lists;
  ImportShape shape;
};

ImportFigures RunImportBench(const StageOptions& options);

}  // namespace tarnway::bench
