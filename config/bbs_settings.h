// The settings of one BBS, kept in packet directory + BbsId + ".SET".
#pragma once

#include <cstdint>
#include <string>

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

}  // namespace tarnway
