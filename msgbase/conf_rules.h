// Per-conference rules from the BBS settings, the test whether a message is
// to or from the user, which new messages a conference's MsgType lets
// through, and the date stamp of newly imported messages.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/packet_info.h"
#include "config/bbs_settings.h"
#include "msgbase/records.h"
#include "platform/clock.h"

namespace tarnway {

struct ConfRule {
  std::int32_t MaxMsgs;
  std::int32_t PurgeDays;
  std::int32_t MsgType;
};

// The rule of `conference` (the key as the caller has it: an index file's
// name before its first ".", PERSONAL, the old-replies conference): its own
// entry in ExtraConfRules, else the "*" entry, else the defaults
// MaxMsgsPerConf, PurgeMsgDays and 1. A field "*" keeps its default, and so
// does a field that is no plain number (an empty one, "abc", "7.5") or out
// of its range (Max-Msg 0 to kMaxMsgsPerIndex, D-Purge 0 and up, Msg-Type 0
// to 4): nothing is cut, purged or left out on a guess.
ConfRule GetConfRule(const BbsSettings& settings, std::string_view conference);

// One line for each field of ExtraConfRules that GetConfRule takes the
// default for although it is not "*", naming the settings file `path`, the
// group, the field and the value taken; for the run to say once.
std::vector<std::string> ConfRuleNotes(const BbsSettings& settings, const std::string& path);

struct UserMatch {
  bool to_user;
  bool from_user;
};

// Whether the header's To and From name the user: each field and the user
// name compared whole, without their blanks at either end and without regard
// to letter case. An empty user name names no one.
UserMatch MatchUser(const MsgHeader& header, const PacketInfo& packet);

// False when the conference's MsgType keeps the message out: 2 only from the
// user, 3 only to the user, 4 only to or from the user. Every other value
// lets it through (MsgType 0, no import at all, is the caller's to handle).
bool MessageSelected(std::int32_t msg_type, UserMatch match);

// The four texts of the date stamp, prepared once per import so that every
// message of it gets the same stamp: dates without their century (MM-DD-YY),
// times as given.
struct HeaderStamp {
  std::string today_date;
  std::string current_time;
  std::string packet_date;
  std::string packet_time;
};

// Whether the packet's date can stamp a header: CONTROL.DAT gave one, and
// written as MM-DD-YY it reads back as the same day when a message's age is
// taken (the years 1990 to 2089).
bool PacketDateStamps(const PacketInfo& packet);

// The packet's date and time are those of CONTROL.DAT (midnight when it
// gives a date without a time); a packet whose date cannot stamp a header
// has today's date and the current time in their place, so that no stamp
// writes a date the age of a message cannot be read from.
HeaderStamp MakeHeaderStamp(Clock& clock, const PacketInfo& packet);

// "C" stamps Date and Time with today's date and the current time, "P" with
// the packet's; any other value leaves the header alone. A short text fills
// the rest of its field with blanks.
void StampHeader(MsgHeader& header, char stamp_new_msgs, const HeaderStamp& stamp);

}  // namespace tarnway
