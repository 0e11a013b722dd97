// The settings of one BBS, kept in packet directory + BbsId + ".SET".
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/env.h"

namespace tarnway {

struct BbsSettings {
  std::int32_t PurgeMsgDays = 0;        // [1]
  std::int32_t PurgeBulletinDays = 0;   // [2]
  std::int32_t PurgeNewsDays = 0;       // [3]
  char FileDescMode = '\0';             // [4] "R" replace, "C" cycle
  std::int32_t PurgeFileDescDays = 0;   // [5]
  std::int32_t RepackIntervalDays = 0;  // [6]
  std::int32_t LastRepackDay = 0;       // from [7] when read; never written
  std::string LastRepackDate;           // [7] written only
  std::string OldRepliesConf;           // [8] at most 8 characters
  std::int32_t MaxMsgsPerConf = 0;      // [9]
  std::string ExtraConfRules;           // [10] at most 255 characters
  char StampNewMsgs = '\0';             // [11] "N", "C" current, "P" packet date
  char StampBulletins = '\0';           // [12]
  char StampNews = '\0';                // [13]
  char PromptImport = '\0';             // [14]
  char PromptRepack = '\0';             // [15]
  char PromptDeleteNews = '\0';         // [16]
  char PromptDeleteBulletins = '\0';    // [17]
  char DeletePacket = '\0';             // [18] "Y", "P" ask, else keep and mark
};

inline constexpr std::size_t kOldRepliesConfLength = 8;
// Conference numbers are 16-bit.
inline constexpr std::int64_t kMaxConferenceNumber = 65535;
// The most messages an index can list: its records hold block numbers as
// MSBIN numbers, exact up to block 2^24, and a message takes two blocks at
// the least.
inline constexpr std::int64_t kMaxMsgsPerIndex = std::int64_t{1} << 23;

// The extension of a settings file's temporary name while it is written.
inline constexpr const char* kSettingsTempExtension = ".$ST";

// The values of a new settings file: the last repack is today, so the first
// repack falls due RepackIntervalDays later. LastRepackDay is set to match.
BbsSettings DefaultBbsSettings(Clock& clock);

// Fills `settings` from the 36-line file at `path`, writing a default file
// first when there is no ordinary file of that name. LastRepackDay comes from
// entry [7]; LastRepackDate is left as it was. A number entry ([1] to [3],
// [5], [6], [8], [9]) whose line is not a plain number (blanks around it
// allowed: "7 days", "seven", "7.5", an empty or missing line are not) or
// is out of the entry's range (negative days, [8] above 65535, [9] above
// kMaxMsgsPerIndex) takes the entry's default, and `notes`, when given,
// gets a line that names the file, the entry, its text and the value taken;
// nothing is purged or cut on a guess. A missing character entry reads as
// "\0", a missing [10] as an empty text. A read error ends the reading: the
// entries after it keep what `settings` held. When there is no ordinary
// file to read (none could be written), `settings` gets the default values.
// A file that is there but cannot be opened or read gives its error: the
// defaults or old values in its place could purge or cut what the user
// keeps.
Status ReadBbsSettings(Env& env, BbsSettings& settings, const std::string& path,
                       std::vector<std::string>* notes = nullptr);

// Creates or replaces the file with the 36 lines and returns the status of
// the first failure. The lines go to a temporary file beside it (the
// settings file's name with "." + process number + ".$ST" for its
// extension) that takes the real name only when complete, so a failed write
// leaves the old file whole. A read-only settings file is never replaced.
Status WriteBbsSettings(Env& env, const BbsSettings& settings, const std::string& path);

// Writes a file with the default values, the last repack date being today.
void WriteDefaultBbsSettings(Env& env, const std::string& path);

}  // namespace tarnway
