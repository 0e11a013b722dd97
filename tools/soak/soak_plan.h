// The soak's BBSes and their days: for each BBS the settings file its user
// starts with and how its door writes packets, and for each day, drawn from
// a seed, the packet the user fetches (if any): the conferences it lists,
// which come and go, and its messages, to and from the user now and then,
// sometimes more of them in one conference than a limit keeps.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "msgbase/testing/packet_builder.h"
#include "msgbase/testing/seeded_random.h"
#include "tools/soak/soak_rules.h"

namespace tarnway::soak {

struct PlannedConference {
  std::uint16_t number = 0;
  std::string name;
  int traffic = 0;        // messages on an ordinary day: 0 to 2 x traffic
  bool listed = true;     // on the first day
};

struct BbsProfile {
  std::string id;
  std::string user;
  // The 18 value lines of the settings file as the user wrote them; [7],
  // the last repack, is filled in with the day before the first.
  std::array<std::string, 18> settings;
  bool two_digit_year = false;   // CONTROL.DAT dates the packet MM-DD-YY
  int arj_percent = 0;           // of packets packed by arj instead of zip
  bool lower_case_names = false; // control.dat, messages.dat, 001.ndx
  bool four_digit_indexes = false;  // 0001.ndx, as Synchronet names them
  char active = '\xE1';            // the header's active byte
  char net_tag = ' ';
  int late_percent = 0;          // of messages dated up to 30 days back
  int burst_percent = 0;         // of days with a burst in one conference
  int burst_min = 0, burst_max = 0;
  int skip_percent = 0;          // of days without a packet
  std::vector<PlannedConference> conferences;
};

// ALPHA, BRAVO and CHARLIE; null for another name.
const BbsProfile* FindProfile(const std::string& name);

struct PlannedMessage {
  MessageSpec shape;  // the message as the door writes it
  std::string id;     // the soak's name for it, at the start of its text
};

struct DayPlan {
  CivilDate date;            // the day of the run
  std::string run_clock;     // "YYYY-MM-DD HH:MM:SS", the clock the run sees
  bool fetched = false;      // the user fetched a packet that day
  bool arj = false;
  std::string packet_date;   // as CONTROL.DAT gives it: MM-DD-YYYY or MM-DD-YY
  std::string packet_time;   // HH:MM:SS
  std::vector<std::pair<std::uint16_t, std::string>> listed;  // CONTROL.DAT's conferences
  std::vector<PlannedMessage> messages;                        // in the packet's order
};

// The text that names a message in the base: it opens the message's text.
std::string MessageTag(const std::string& id);

// Draws the days of one BBS, one after another, from the seed alone: what
// happens to the runs never changes what comes next.
class Planner {
 public:
  Planner(const BbsProfile& profile, std::uint64_t seed, CivilDate first_day);
  DayPlan Next();

 private:
  PlannedMessage DrawMessage(std::uint16_t conference, const CivilDate& packet_day,
                             int days_back);

  const BbsProfile& profile_;
  SeededRandom random_;
  std::int64_t day_;  // DaysFromCivil of the next day
  std::vector<bool> listed_;
  std::vector<std::string> names_;
  std::int64_t next_message_ = 1;
};

// The packet's files for the plan.
PacketBuilder BuildPacket(const BbsProfile& profile, const DayPlan& plan);

}  // namespace tarnway::soak
