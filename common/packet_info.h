// What the packet's CONTROL.DAT tells about the BBS, the user and the packet.
#pragma once

#include <cstdint>
#include <string>

namespace tarnway {

struct PacketInfo {
  std::string BbsId;        // at most 8
  std::string BbsName;      // at most 80
  std::string BbsPhone;     // at most 25
  std::string PacketDate;   // MM-DD-YYYY, or empty when CONTROL.DAT gives none
  std::string PacketTime;   // HH:MM:SS, or empty when CONTROL.DAT gives none
  std::string WelcomeFile;  // at most 12 each
  std::string NewsFile;
  std::string GoodbyeFile;
  std::string UserName;     // at most 25, as stored
  std::int32_t ConfCount = 0;
  // The old-replies conference of this run, as the key of its index ("5000"
  // for 5000.NDX, "007" for 007.NDX): the number settings entry [8] gives,
  // or a free one when a conference of the packet or the base has that.
  std::string OldRepliesConf = "5000";
};

}  // namespace tarnway
