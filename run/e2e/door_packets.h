// Packets as other doors write them, each with the traits it is known by:
//
//   PCBoard     CONTROL.DAT's date with a two-digit year ("04-08-24,10:43:07"),
//               member names in lower case, 000.ndx for conference 0 (the main
//               board), a NUL net tag in every header.
//   ENiGMA      index names of four digits in lower case (0001.ndx, 1234.ndx),
//               the header's active byte 0xFF, QWKE lines (To:, From:,
//               Subject:) then @MSGID and @TZ kludges at the top of a body,
//               headers.dat whose Conference: value is the area's tag.
//   Synchronet  conferences numbered (group+1)*1000 + sub+1 (1001, 1002, 2001,
//               up to 65535) and 0 for e-mail, indexes named by the number
//               (1001.NDX), HEADERS.DAT keyed by the header's offset in hex,
//               VOTING.DAT: an empty [offset] section for each vote message
//               (status "V", one block, no index record) and [vote:...],
//               [poll:...] and [close:...] sections.
//
// Each packet of day `tag` holds messages whose subjects begin with the tag,
// so that a base over several days tells them apart; the user is JOHN SMITH.
#pragma once

#include <cstdint>
#include <string>

#include "msgbase/testing/packet_builder.h"

namespace tarnway::e2e {

// MM-DD-YYYY of the packet's day; its messages are dated that day.
PacketBuilder PcboardPacket(const std::string& date, const std::string& tag);
PacketBuilder EnigmaPacket(const std::string& date, const std::string& tag);
PacketBuilder SynchronetPacket(const std::string& date, const std::string& tag);

// The body of the ENiGMA message of day `tag`, as it lies in the text blocks
// (before the blank fill).
std::string EnigmaBody(const std::string& tag);

}  // namespace tarnway::e2e
