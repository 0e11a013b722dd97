// CONTROL.DAT as every stage reads it: the packet's, the stored base's and
// the one the reader is left. One reader, one set of limits: the eleven
// header lines and the lines after the conference list are cut at 80
// characters, the conference lines at 255, and the list holds at most the
// 65,536 conferences a 16-bit number can give.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "platform/status.h"

namespace tarnway {

inline constexpr std::size_t kControlHeaderLines = 11;
inline constexpr std::size_t kControlHeaderLineMax = 80;
inline constexpr std::size_t kConferenceLineMax = 255;
inline constexpr std::size_t kControlTrailingLinesKept = 11;
inline constexpr std::int64_t kMaxConferences = 65536;

// One pair of CONTROL.DAT's conference list, as its two lines read.
struct ListedConference {
  std::string number;
  std::string name;
  bool operator==(const ListedConference&) const = default;
};

struct ControlDat {
  // Lines 1 to 11; line 11 holds the number of conferences minus one.
  std::array<std::string, kControlHeaderLines> header;
  // How many pairs line 11 claims (its value plus one; a text that is no
  // number counts as 0, so one pair). Anything from below 0 to above
  // kMaxConferences: the file comes from a remote system.
  std::int64_t claimed = 0;
  // The pairs that follow, as many as claimed and at most kMaxConferences,
  // fewer when the file ends first (a pair begun at the end has an empty
  // name).
  std::vector<ListedConference> conferences;
  // The lines after the list (welcome, news and goodbye files first), at
  // most kControlTrailingLinesKept of them.
  std::vector<std::string> trailing;
};

// Reads the CONTROL.DAT at `path` (CR LF or LF line ends). Returns 0, or the
// error of opening (2 when there is none), reading or closing it; `control`
// is then as far as it was read.
Status ReadControlDat(FileSystem& fs, const std::string& path, ControlDat* control);

}  // namespace tarnway
