// The reader's read marks kept in the stored base. MultiMail leaves a
// base's marks in BASE.red (BASE = the first 8 letters of the archive's
// name), one status byte per message in the order it lists them: the
// letters to the user (PERSONAL.NDX), then each conference in the order
// CONTROL.DAT lists it, each in the order of its index (<number>.NDX, the
// number written with at least three digits). Where the file ends before
// the messages do, the reader takes the remaining ones as read.
//
// The marks fit one layout only. When the base changes (an import puts new
// records in front, pruning cuts indexes, the repack moves every message),
// they are carried to the new layout: a message keeps its status, a new one
// gets 0 (unread), a message gone loses its byte. A message is known again
// in its area by its block and its header, or, after a repack has moved it,
// by its header alone.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "msgbase/records.h"
#include "platform/env.h"
#include "platform/status.h"

namespace tarnway {

// One message as the reader lists it.
struct ReaderEntry {
  std::uint32_t area = 0;   // its place in ReaderLayout::areas
  std::int32_t block = 0;   // the block of its header in MESSAGES.DAT
  std::uint64_t header = 0; // a digest of its header's bytes; 0: unreadable
};

// Every message the reader lists, in its order, with the index files of its
// areas (PERSONAL.NDX, 001.NDX, ...).
struct ReaderLayout {
  std::vector<std::string> areas;
  std::vector<ReaderEntry> entries;
};

// The digest a header is known by.
std::uint64_t HeaderDigest(const MsgHeader& header);

// The layout of the base in the work directory, from its CONTROL.DAT, its
// indexes and MESSAGES.DAT. Returns the first failure to open, read or
// close a file that exists; nothing is reported.
Status ReadReaderLayout(Env& env, const std::string& work_dir, ReaderLayout* layout);

// For each entry of `now`, the index of the same message in `before`, or -1
// for a message `before` does not hold. Each entry of `before` is taken at
// most once.
std::vector<std::int32_t> MatchReaderLayouts(const ReaderLayout& before, const ReaderLayout& now);

// The marks files of a stored base with the layout they were written for.
class ReadMarks {
 public:
  // Takes every *.RED of the work directory and the base's layout, as the
  // stored base is unpacked. Returns the first failure to read one of them.
  Status Take(Env& env, const std::string& work_dir);
  // Rewrites each marks file taken for the base now in the work directory
  // (through the scratch file READMARK.TMP). Nothing is done when none was
  // taken. Returns the first failure; a file not rewritten is left as it was.
  Status Carry(Env& env, const std::string& work_dir) const;

 private:
  struct MarksFile {
    std::string name;   // as stored
    std::string bytes;
  };
  std::vector<MarksFile> files_;
  ReaderLayout layout_;
};

}  // namespace tarnway
