// The rules of the message base as the soak's model holds them: what an
// import, the pruning and a repack must leave in the base, written down from
// the documented behaviour of the tool and never taken from its code. Every
// assumption about the shape of a rule is a choice of SoakRules, so that a
// rule whose shape changes, or one broken on purpose to see the soak catch
// it, is one switch here and nowhere else.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace tarnway::soak {

// How ages and the repack interval count days.
enum class DayCount {
  kCalendar,  // true calendar days, leap years included
  kFormula,   // the old day number: 01-31 and 02-01 the same day, 12-31 to 01-01 -1
};

// In which order an index lists its messages, and so what a limit keeps:
// a limit of N keeps the first N that the index lists.
enum class ListOrder {
  kNewestFirst,      // newest first throughout: the later import, and in one
                     // import the later message of the packet, first
  kImportThenPacket, // each import's messages in the packet's order, in front
                     // of the older imports' (the first N of one large packet
                     // are then its oldest)
};

// Which of an index's messages a limit keeps.
enum class LimitKeeps {
  kFirstListed,  // the first N as the index lists them
  kLastListed,   // the last N (with kNewestFirst: the oldest, a broken rule)
};

struct SoakRules {
  DayCount days = DayCount::kCalendar;
  ListOrder order = ListOrder::kNewestFirst;
  LimitKeeps limit = LimitKeeps::kFirstListed;
  // A message survives a repack while its day plus its purge days is later
  // than today; a shift of 1 makes every message one day younger (broken on
  // purpose: an off-by-one age).
  int age_shift = 0;
  // A settings number that is not a plain number takes the entry's default;
  // with this false it reads as 0, as the old reader took it.
  bool numbers_default = true;
  // A packet date with a two-digit year (MM-DD-YY) is stamped as it is; with
  // this false the stamp cuts two characters out of it as from a four-digit
  // year.
  bool two_digit_year_kept = true;
  // O_REPLIES never shares its number with a conference of the packet or
  // of the base (it takes a free one, OldRepliesNumber), and its index is
  // named with at least three digits (77 gives 077.NDX); with this false it
  // has entry [8]'s number always and its index the key as written (77.NDX).
  bool old_replies_own_number = true;
  // The repack keeps PERSONAL.NDX and the old-replies index as they were,
  // less the messages it drops: a message their limit cut is not listed
  // again. With this false they are rebuilt from the conference indexes, the
  // conferences met in the order of their index names.
  bool repack_keeps_lists = true;
  // A packet the tool marks is whole at every instant. With this false the
  // model follows what zip's marking in place guarantees: zip writes the
  // marked packet under a name of its own, removes the packet and renames,
  // so a kill in between leaves only the marked copy (its messages are in
  // the base).
  bool marking_keeps_packet = true;
};

// Sets one rule from "NAME=VALUE": days=calendar|formula,
// order=newest-first|import-then-packet, limit=first|last, age-shift=N,
// numbers=default|zero, two-digit-year=kept|cut, old-replies=own-number|as-written,
// lists=kept|rebuilt, marking=keeps|may-lose.
// False, with `why` filled, for anything else.
bool SetRule(SoakRules& rules, std::string_view assignment, std::string* why);
// The rules broken on purpose that --break names: limit-oldest (a limit keeps
// the oldest messages), age-off-by-one (a message survives one day longer),
// formula-days (the old day number). False for another name.
bool BreakRule(SoakRules& rules, std::string_view name);
// The rules as the tool had them before its mends: the old day number,
// each import's messages in the packet's order, a settings number that is
// not a number read as 0, a two-digit packet year cut, the old-replies
// index named by its key as written, the personal and old-replies lists
// rebuilt by the repack, the packet marked by zip in place.
void UseOldRules(SoakRules& rules);
// The rules as one line, for the report.
std::string Describe(const SoakRules& rules);

// --- Dates ---

struct CivilDate {
  int year = 0;
  int month = 0;
  int day = 0;
};
// Days since 1970-01-01 (negative before).
std::int64_t DaysFromCivil(const CivilDate& date);
CivilDate CivilFromDays(std::int64_t days);
// MM-DD-YYYY.
std::string DateText(const CivilDate& date);
// MM-DD-YY.
std::string ShortDateText(const CivilDate& date);

// The day of a date text MM-DD-YYYY as the rules count days.
std::int64_t DayOf(const SoakRules& rules, std::string_view date_text);
// The day of a header's 8-character Date field MM-DD-YY: the century is 19
// when the tens digit of the year is 9, else 20.
std::int64_t HeaderDayOf(const SoakRules& rules, std::string_view header_date);
// Whether a message of `header_day` survives a repack on `today` with
// `purge_days`.
bool SurvivesRepack(const SoakRules& rules, std::int64_t header_day, std::int64_t purge_days,
                    std::int64_t today);
// Whether a repack is due on `today` after the last one on `last_day`.
bool RepackDue(std::int64_t last_day, std::int64_t interval_days, std::int64_t today);
// The packet's date and time as line 6 of its CONTROL.DAT gives them
// ("MM-DD-YYYY,HH:MM:SS" or "MM-DD-YY,HH:MM:SS"): split at the comma, or,
// with two-digit years cut, taken at the places of the four-digit form.
struct PacketClock {
  std::string date;
  std::string time;
};
PacketClock PacketClockOf(const SoakRules& rules, std::string_view line);
// The date a stamped header carries for a date text (MM-DD-YYYY or a
// packet's MM-DD-YY): its century removed.
std::string StampedDate(const SoakRules& rules, std::string_view date_text);

// --- Settings ---

// A settings number: its value when the text is a plain number (blanks
// around it allowed) in [low, high], otherwise as the rules say.
std::int64_t SettingNumber(const SoakRules& rules, std::string_view text,
                           std::int64_t default_value, std::int64_t low, std::int64_t high);

// What one conference's rule gives (entry [10] over the defaults).
struct ConferenceRule {
  std::int64_t max_msgs = 0;
  std::int64_t purge_days = 0;
  std::int64_t msg_type = 1;  // 0 none, 1 all, 2 from the user, 3 to, 4 to or from
};
// The rule of `key` (an index key: "001", "1001", "PERSONAL", the old-replies
// key): the first "[key:" group of `groups`, else the "[*:" group, else the
// defaults; a field "*" keeps its default.
ConferenceRule RuleOf(std::string_view groups, std::string_view key, std::int64_t max_msgs,
                      std::int64_t purge_days);
// Whether a header's To or From field names the user: the whole name, blanks
// around either and letter case not counting.
bool NamesUser(std::string_view field, std::string_view user);
// Whether a message to / from the user passes the conference's msg_type.
bool Selected(std::int64_t msg_type, bool to_user, bool from_user);

// --- Names ---

// The index key of a conference: its number with at least three digits.
std::string ConferenceKey(std::uint16_t conference);
// The number entry [8] gives O_REPLIES: its value when it is a plain
// conference number, else 5000.
std::uint16_t ConfiguredOldReplies(std::string_view entry);
// The number O_REPLIES has: `configured` when no conference has it (those
// of `taken`), else the one it had (`stored`) when that is free, else the
// first free number after `configured`, on from 0 past 65535.
std::uint16_t OldRepliesNumber(const SoakRules& rules, std::uint16_t configured,
                               std::optional<std::uint16_t> stored,
                               const std::set<std::uint16_t>& taken);
// The key of the old-replies index (its name before the dot), for O_REPLIES
// numbered `number` by entry [8] as written: the key its rules are written
// for.
std::string OldRepliesKey(const SoakRules& rules, std::string_view entry, std::uint16_t number);

// --- Lists ---

// A message of an index as the order rules see it: its arrival, higher for
// the later import and, within one import, for the later message of the
// packet's index.
struct Listed {
  int message = 0;          // the model's number for it
  std::int64_t arrival = 0;
};
// The index after an import: `added` (the import's messages, in the packet's
// order) with the `old` list.
std::vector<Listed> MergeImport(const SoakRules& rules, const std::vector<Listed>& added,
                                const std::vector<Listed>& old);
// The index held to `max_msgs` (a negative limit leaves it as it is).
std::vector<Listed> Limit(const SoakRules& rules, const std::vector<Listed>& list,
                          std::int64_t max_msgs);
// A personal or old-replies list after the repack: `old` as it was before
// it, `walk` the messages of the list the repack keeps, met conference by
// conference.
std::vector<Listed> RepackedList(const SoakRules& rules, const std::vector<Listed>& old,
                                 const std::vector<Listed>& walk);
// Whether the import and the repack meet conference a before b: they walk
// the indexes in the order of their file names.
bool WalkedBefore(std::uint16_t a, std::uint16_t b);

}  // namespace tarnway::soak
