// The readers' read marks kept in the stored base, each file written for
// one layout of the base:
// - MultiMail leaves them in BASE.red (BASE = the first 8 letters of the
//   archive's name), one status byte per message in the order it lists
//   them: the letters to the user (PERSONAL.NDX), then each conference in
//   the order CONTROL.DAT lists it, each in the order of its index
//   (<number>.NDX, the number written with at least three digits). Where
//   the file ends before the messages do, the reader takes the remaining
//   ones as read.
// - blueMail leaves them in BBSID.xti, two bytes a message, over every
//   area but the letters to the user, in the same order. Where the file
//   ends, the remaining messages have no marks: 0.
//
// When the base changes (an import puts new records in front, pruning cuts
// indexes, the repack moves every message), the marks are carried to the
// new layout: a message keeps its status, a new one gets zeros (unread), a
// message gone loses its bytes. A message is known again in its area by its
// block and its header, or, after a repack has moved it, by its header
// alone.
//
// The stored layout waits in the scratch file READMARK.OLD (12 bytes a
// message) between the two steps, and one area is matched at a time: the
// memory taken is that of the largest area, not of the base.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/packet_names.h"
#include "msgbase/records.h"
#include "platform/env.h"
#include "platform/status.h"

namespace tarnway {

// One message as the reader lists it in an area.
struct ReaderEntry {
  std::int32_t block = 0;   // the block of its header in MESSAGES.DAT
  std::uint64_t header = 0; // a digest of its header's bytes; 0: unreadable
};

// The digest a header is known by.
std::uint64_t HeaderDigest(const MsgHeader& header);

// For each entry of an area now, the index of the same message among the
// entries the area had before, or -1 for a message it did not hold. Each
// entry of `before` is taken at most once.
std::vector<std::int32_t> MatchAreaEntries(const std::vector<ReaderEntry>& before,
                                           const std::vector<ReaderEntry>& now);

// What a marks file holds per message, and where it has them.
struct MarksFormat {
  const char* pattern;           // the files' names: "*.RED", "*.XTI"
  std::size_t bytes;             // per message
  bool personal;                 // whether the letters to the user are listed
  char past_the_end;             // a message past the file's end has these
};
inline constexpr MarksFormat kMultiMailMarks{kMultiMailMarksPattern, 1, true, '\xFF'};
inline constexpr MarksFormat kBlueMailMarks{kBlueMailMarksPattern, 2, false, '\0'};
// Every format the base keeps marks of; IsReadMarksName (common/packet_names.h)
// knows the names of each.
inline constexpr const MarksFormat* kMarksFormats[] = {&kMultiMailMarks, &kBlueMailMarks};

// The format of a marks file by its name; nullptr for any other name.
const MarksFormat* MarksFormatOf(std::string_view name);

// The marks files of a stored base with the layout they were written for.
class ReadMarks {
 public:
  // Takes the names of the work directory's marks files and writes the
  // layout of the base there to READMARK.OLD, as the stored base is
  // unpacked. Nothing is written when there is no marks file. Returns the
  // first failure.
  Status Take(Env& env, const std::string& work_dir);
  // Rewrites each marks file taken for the base now in the work directory
  // (through the scratch file READMARK.TMP) and erases READMARK.OLD.
  // Nothing is done when none was taken. Returns the first failure; a file
  // not rewritten is left as it was.
  Status Carry(Env& env, const std::string& work_dir);
  // The stored area whose index was `from` (5000.NDX) is now `to`: its marks
  // go with it.
  void RenameArea(const std::string& from, const std::string& to);

 private:
  friend Status CarryMarksFile(Env& env, const std::string& from_dir, const std::string& name,
                               const std::string& to_dir, const std::string& scratch_dir);
  // One area of the stored layout: its index file and where its entries
  // lie, counted in messages, in READMARK.OLD.
  struct Segment {
    std::string area;
    std::int64_t first = 0;
    std::int64_t count = 0;
  };
  struct MarksFile {
    std::string name;
    const MarksFormat* format;
  };
  // Writes the layout of the base in `layout_dir` to `scratch_dir` +
  // READMARK.OLD.
  Status TakeLayout(Env& env, const std::string& layout_dir, const std::string& scratch_dir);
  // Writes the marks file `marks` (of `format`, for the layout taken) to
  // `out`, carried to the layout of the base in `layout_dir`.
  Status CarryOne(Env& env, const std::string& layout_dir, const std::string& marks,
                  const MarksFormat& format, const std::string& out);

  std::vector<MarksFile> files_;
  std::vector<Segment> segments_;
  std::string stored_layout_;  // the path of READMARK.OLD
};

// Carries the marks file `name` of the base in `from_dir` to the base in
// `to_dir`, which takes it under that name (replacing the one it holds of
// that name, whatever its letter case). `scratch_dir` holds the scratch
// files meanwhile; `from_dir` is only read. A name of no marks format is
// invalid data (13). Returns the first failure; `to_dir` is then as it was.
Status CarryMarksFile(Env& env, const std::string& from_dir, const std::string& name,
                      const std::string& to_dir, const std::string& scratch_dir);

}  // namespace tarnway
