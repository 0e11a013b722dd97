// Writes large, realistic QWK packets and stored message bases, reproducibly
// from a seed: messages of 1 to 40 text blocks spread over the conferences,
// some to and from the user, header dates near the packet date, a new-files
// listing and bulletins. Files are streamed through a buffer, so a base of a
// gigabyte takes no more memory than one of a megabyte (apart from four bytes
// per message for the index records).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/file_system.h"
#include "platform/status.h"

namespace tarnway {

// Where a packet's messages lie in MESSAGES.DAT and the order its indexes list
// them in. Every layout holds the same messages for the same seed, each
// conference's in the same order, so that only where they lie differs.
enum class PacketLayout {
  kGrouped,      // conference by conference, each index in block order
  kInterleaved,  // in arrival order across the conferences, each index in block order
  kReverse,      // conference by conference, each index newest first (reverse block order)
};

// "grouped", "interleaved" or "reverse"; false for any other text.
bool ParsePacketLayout(std::string_view text, PacketLayout* layout);

struct GenOptions {
  std::int64_t messages = 0;   // with megabytes 0: as many as fill them
  std::int64_t megabytes = 0;  // size of MESSAGES.DAT in MiB (bases)
  int conferences = 3;         // numbered 1 to C
  std::string user = "JOHN SMITH";
  std::string bbs = "DEMO";
  std::string date = "03-05-1994";  // MM-DD-YYYY: the packet's, or a base's newest day
  std::string time = "21:30:45";    // HH:MM:SS of the packet
  int newfiles = 0;                 // NEWFILES.DAT entries (none: no file)
  int bulletins = 0;                // BLT-0.1, BLT-0.2, ...
  std::uint64_t seed = 1;
  PacketLayout layout = PacketLayout::kGrouped;  // a packet's
  int days = 14;                       // a base: the imports it was built from, one a day
  std::string old_replies = "5000";    // a base: the old-replies index key
  std::string notice;                  // a base: the text of a leading notice block
};

struct GenSummary {
  std::int64_t messages = 0;
  std::int64_t blocks = 0;  // of MESSAGES.DAT, leading block included
};

// True when the dates, times and counts can be used; the writers below
// return 13 (invalid data) without writing anything otherwise.
bool GenOptionsValid(const GenOptions& options);

// A new packet's files: CONTROL.DAT, DOOR.ID, MESSAGES.DAT, NNN.NDX,
// PERSONAL.NDX, WELCOME, NEWS, GOODBYE, and the bulletins and NEWFILES.DAT
// asked for. Messages lie as `layout` says: conference by conference, as
// most mail doors write them, or in arrival order, as some others do.
Status WritePacket(FileSystem& fs, const std::string& dir, const GenOptions& options,
                   GenSummary* summary);

// A stored database as the tool leaves it after `days` daily imports:
// MESSAGES.DAT in import order, NNN.NDX, PERSONAL.NDX and the old-replies
// index with the newest import's records first, CONTROL.DAT listing
// O_REPLIES, and the bulletins and NEWFILES.DAT asked for.
Status WriteBase(FileSystem& fs, const std::string& dir, const GenOptions& options,
                 GenSummary* summary);

}  // namespace tarnway
