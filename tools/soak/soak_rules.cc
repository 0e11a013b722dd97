/*
 * Computes what the soak expects of a message base: settings read from text, dates turned into day
 * numbers, conference numbers into index keys, and index lists merged, cut and repacked. A
 * SoakRules value, filled by SetRule, BreakRule or UseOldRules, picks between two readings at most
 * points where old and new behaviour differ. No state is kept between calls, so one SoakRules
 * value must go through a whole computation. Day numbers above all compare only with others made
 * under the same day rule. The rule on marking is only set and printed here; no result below
 * depends on it.
 */
#include "tools/soak/soak_rules.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <set>

namespace tarnway::soak {

namespace {

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

// A plain decimal number, an optional minus sign before it; nothing else.
std::optional<std::int64_t> PlainNumber(std::string_view text) {
  bool negative = false;
  if (!text.empty() && text.front() == '-') {
    negative = true;
    text.remove_prefix(1);
  }
  // Eighteen digits stay below 10^18, so the sum below can't overflow 64 bits. The minus sign is
  // already off, and a lone "-" ends here as empty.
  if (text.empty() || text.size() > 18) return std::nullopt;
  std::int64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return negative ? -value : value;
}

// The old reading of a number: blanks around it ignored, anything that is
// not a whole number 0, kept to 32 bits.
std::int64_t OldNumber(std::string_view text) {
  std::string_view s = Trimmed(text);
  bool negative = false;
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  const std::optional<std::int64_t> value = PlainNumber(s);
  // A number above 32 bits becomes 0 and is not clipped to the largest value. " 10 " gives 10, "7
  // days" gives 0.
  if (!value || *value > 0x7FFFFFFF) return 0;
  return negative ? -*value : *value;
}

// The old day number of a date text: the fields before the first and the
// second "-" and the rest, each read as OldNumber and kept to 16 bits.
std::int64_t FormulaDay(std::string_view text) {
  auto take = [&text]() -> std::string_view {
    const std::size_t dash = text.find('-');
    // Without a dash the text stays whole, so "1995" reads as month 0, day 0, year 1995.
    if (dash == std::string_view::npos) return {};
    const std::string_view field = text.substr(0, dash);
    text.remove_prefix(dash + 1);
    return field;
  };
  const std::string_view month = take();
  const std::string_view day = take();
  const auto m = static_cast<std::uint16_t>(OldNumber(month));
  const auto d = static_cast<std::uint16_t>(OldNumber(day));
  const auto y = static_cast<std::uint16_t>(OldNumber(text));
  const auto m1 = static_cast<std::uint16_t>(m + 1);
  // For 01-15-1995: 2 * 306001 / 10000 = 61, 1995 * 1461 / 4 = 728673, 1995 / 400 = 4, so 61 +
  // 728673 - 4 + 15 - 64 = 728681. Differences are not calendar days: 01-31-1995 and 02-01-1995
  // both give 728697.
  return std::int64_t{m1} * 306001 / 10000 + std::int64_t{y} * 1461 / 4 - y / 400 + d - 64;
}

// A calendar date MM-DD-YYYY; none for any other text.
std::optional<CivilDate> ParseDate(std::string_view text) {
  if (text.size() != 10 || text[2] != '-' || text[5] != '-') return std::nullopt;
  const auto month = PlainNumber(text.substr(0, 2));
  const auto day = PlainNumber(text.substr(3, 2));
  const auto year = PlainNumber(text.substr(6, 4));
  // The day is held to 31 whatever the month; DaysFromCivil counts a day past the month's end on
  // into the next month.
  if (!month || !day || !year || *month < 1 || *month > 12 || *day < 1 || *day > 31) {
    return std::nullopt;
  }
  return CivilDate{static_cast<int>(*year), static_cast<int>(*month), static_cast<int>(*day)};
}

std::string Two(int value) {
  char text[8];
  // The remainder cuts a year to its last two digits, 1995 to "95"; months and days pass
  // unchanged.
  std::snprintf(text, sizeof text, "%02d", value % 100);
  return text;
}

}  // namespace

// Takes one "name=value" text. On failure the rules stay as they were and `why` says what was
// expected; on success `why` is not touched.
bool SetRule(SoakRules& rules, std::string_view assignment, std::string* why) {
  const std::size_t equals = assignment.find('=');
  const std::string_view name = assignment.substr(0, equals);
  // Without "=" the value is empty, which no rule accepts, so a bare rule name is refused with
  // that rule's own message.
  const std::string_view value =
      equals == std::string_view::npos ? std::string_view() : assignment.substr(equals + 1);
  auto choose = [&](std::string_view a, std::string_view b, auto set_a, auto set_b) {
    if (value == a) {
      set_a();
    } else if (value == b) {
      set_b();
    } else {
      *why = "the rule " + std::string(name) + " is " + std::string(a) + " or " + std::string(b);
      return false;
    }
    return true;
  };
  if (name == "days") {
    return choose("calendar", "formula", [&] { rules.days = DayCount::kCalendar; },
                  [&] { rules.days = DayCount::kFormula; });
  }
  if (name == "order") {
    return choose("newest-first", "import-then-packet",
                  [&] { rules.order = ListOrder::kNewestFirst; },
                  [&] { rules.order = ListOrder::kImportThenPacket; });
  }
  if (name == "limit") {
    return choose("first", "last", [&] { rules.limit = LimitKeeps::kFirstListed; },
                  [&] { rules.limit = LimitKeeps::kLastListed; });
  }
  if (name == "numbers") {
    return choose("default", "zero", [&] { rules.numbers_default = true; },
                  [&] { rules.numbers_default = false; });
  }
  if (name == "two-digit-year") {
    return choose("kept", "cut", [&] { rules.two_digit_year_kept = true; },
                  [&] { rules.two_digit_year_kept = false; });
  }
  if (name == "old-replies") {
    return choose("own-number", "as-written", [&] { rules.old_replies_own_number = true; },
                  [&] { rules.old_replies_own_number = false; });
  }
  if (name == "lists") {
    return choose("kept", "rebuilt", [&] { rules.repack_keeps_lists = true; },
                  [&] { rules.repack_keeps_lists = false; });
  }
  if (name == "marking") {
    return choose("keeps", "may-lose", [&] { rules.marking_keeps_packet = true; },
                  [&] { rules.marking_keeps_packet = false; });
  }
  if (name == "age-shift") {
    // PlainNumber takes neither blanks nor a plus sign, so "-1" is read and "+1" refused.
    const std::optional<std::int64_t> shift = PlainNumber(value);
    if (!shift || *shift < -30 || *shift > 30) {
      *why = "age-shift is a number of days from -30 to 30";
      return false;
    }
    rules.age_shift = static_cast<int>(*shift);
    return true;
  }
  *why = "no rule is called " + std::string(name);
  return false;
}

// Sets one rule to a fixed departure by a short name, and returns false with the rules unchanged
// for an unknown one.
bool BreakRule(SoakRules& rules, std::string_view name) {
  if (name == "limit-oldest") {
    rules.limit = LimitKeeps::kLastListed;
  } else if (name == "age-off-by-one") {
    rules.age_shift = 1;
  } else if (name == "formula-days") {
    rules.days = DayCount::kFormula;
  } else {
    return false;
  }
  return true;
}

// Leaves `limit` and `age_shift` alone. It overwrites the other seven, so a SetRule for one of
// those counts only when it comes after this call.
void UseOldRules(SoakRules& rules) {
  rules.days = DayCount::kFormula;
  rules.order = ListOrder::kImportThenPacket;
  rules.numbers_default = false;
  rules.two_digit_year_kept = false;
  rules.old_replies_own_number = false;
  rules.repack_keeps_lists = false;
  rules.marking_keeps_packet = false;
}

// Each word is written as SetRule reads it, so a printed line can be given back rule by rule. A
// new rule or value needs the same spelling in both.
std::string Describe(const SoakRules& rules) {
  std::string out = rules.days == DayCount::kCalendar ? "days=calendar" : "days=formula";
  out += rules.order == ListOrder::kNewestFirst ? " order=newest-first" : " order=import-then-packet";
  out += rules.limit == LimitKeeps::kFirstListed ? " limit=first" : " limit=last";
  out += " age-shift=" + std::to_string(rules.age_shift);
  out += rules.numbers_default ? " numbers=default" : " numbers=zero";
  out += rules.two_digit_year_kept ? " two-digit-year=kept" : " two-digit-year=cut";
  out += rules.old_replies_own_number ? " old-replies=own-number" : " old-replies=as-written";
  out += rules.repack_keeps_lists ? " lists=kept" : " lists=rebuilt";
  out += rules.marking_keeps_packet ? " marking=keeps" : " marking=may-lose";
  return out;
}

// --- Dates ---

std::int64_t DaysFromCivil(const CivilDate& date) {
  // The proleptic Gregorian calendar in eras of 400 years (H. Hinnant).
  const std::int64_t y = date.year - (date.month <= 2 ? 1 : 0);
  // Division rounds toward zero, so negative years are shifted first to land in the era below.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yoe = y - era * 400;
  // Months count from March as 0, which puts a leap day at the end of the counted year, where it
  // moves no other month.
  const std::int64_t mp = (date.month + 9) % 12;
  // (153 * mp + 2) / 5 is the number of days before the month: 31 for April, where mp is 1.
  const std::int64_t doy = (153 * mp + 2) / 5 + date.day - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // The constant makes 01-01-1970 day 0: 4 * 146097 + 135080 - 719468 = 0.
  return era * 146097 + doe - 719468;
}

// The inverse of DaysFromCivil, with the same eras and years starting in March.
CivilDate CivilFromDays(std::int64_t days) {
  const std::int64_t z = days + 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t doe = z - era * 146097;
  // Leap days are taken out before dividing by 365. On an era's last day, 146096, this gives
  // (146096 - 100 + 4 - 1) / 365 = 399; without the last term it would be 400, a year too many.
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  const int day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  const int month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  const int year = static_cast<int>(yoe + era * 400 + (month <= 2 ? 1 : 0));
  return {year, month, day};
}

// Writes the ten-character form that ParseDate accepts.
std::string DateText(const CivilDate& date) {
  char text[16];
  std::snprintf(text, sizeof text, "%02d-%02d-%04d", date.month, date.day, date.year);
  return text;
}

std::string ShortDateText(const CivilDate& date) {
  return Two(date.month) + "-" + Two(date.day) + "-" + Two(date.year);
}

std::int64_t DayOf(const SoakRules& rules, std::string_view date_text) {
  // The formula has no failure value: any text gives some number, where the calendar rule sends a
  // text that is no date far into the past.
  if (rules.days == DayCount::kFormula) return FormulaDay(date_text);
  // A text that is no date counts as the first day there is: whatever it
  // dates is purged at once.
  const std::optional<CivilDate> date = ParseDate(date_text);
  return date ? DaysFromCivil(*date) : -1'000'000;
}

std::int64_t HeaderDayOf(const SoakRules& rules, std::string_view header_date) {
  std::string field(header_date.substr(0, 8));
  // Padding makes the fixed positions below valid for a short field.
  field.resize(8, ' ');
  // Only a tens digit of 9 means the 1900s: "01-15-95" becomes 01-15-1995 and "01-15-05" becomes
  // 01-15-2005.
  const char* century = field[6] == '9' ? "19" : "20";
  return DayOf(rules, field.substr(0, 6) + century + field.substr(6, 2));
}

bool SurvivesRepack(const SoakRules& rules, std::int64_t header_day, std::int64_t purge_days,
                    std::int64_t today) {
  // The comparison is strict: with 7 days and no shift, a message of day 100 survives on day 106
  // and is dropped on day 107. A shift of 1 keeps it one day longer.
  return header_day + purge_days + rules.age_shift > today;
}

bool RepackDue(std::int64_t last_day, std::int64_t interval_days, std::int64_t today) {
  // Due on the very day the interval is full: last repack on day 100, interval 7, due from day
  // 107.
  return last_day + interval_days <= today;
}

PacketClock PacketClockOf(const SoakRules& rules, std::string_view line) {
  if (rules.two_digit_year_kept) {
    // Splitting at the comma lets the date have either length.
    const std::size_t comma = line.find(',');
    if (comma == std::string_view::npos) return {std::string(line), ""};
    return {std::string(line.substr(0, comma)), std::string(line.substr(comma + 1))};
  }
  // Fixed columns fit a ten-character date only: "01-15-95,12:34:56" gives the date "01-15-95,1"
  // and the time ":34:56". The length check keeps substr(11) within the line.
  return {std::string(line.substr(0, 10)),
          line.size() > 11 ? std::string(line.substr(11, 10)) : std::string()};
}

std::string StampedDate(const SoakRules& rules, std::string_view date_text) {
  std::string text(date_text);
  if (text.size() == 8 && rules.two_digit_year_kept) return text;
  // Drops the century, "01-15-1995" to "01-15-95". Under the cut rule a short date loses two
  // characters as well, "01-15-95" to "01-195".
  if (text.size() >= 4) text.erase(text.size() - 4, 2);
  return text;
}

// --- Settings ---

std::int64_t SettingNumber(const SoakRules& rules, std::string_view text,
                           std::int64_t default_value, std::int64_t low, std::int64_t high) {
  // This reading ignores both the default and the range: "7 days" is 0 here, but the default under
  // the other rule.
  if (!rules.numbers_default) return OldNumber(text);
  const std::optional<std::int64_t> value = PlainNumber(Trimmed(text));
  // A number out of range is replaced by the default, not moved to the nearest bound.
  return value && *value >= low && *value <= high ? *value : default_value;
}

// Finds the limits for one index key. With groups "[002:30:*:1]", a limit of 60 and 3 days, key
// "002" gets 30, 3 and 1.
ConferenceRule RuleOf(std::string_view groups, std::string_view key, std::int64_t max_msgs,
                      std::int64_t purge_days) {
  ConferenceRule rule{max_msgs, purge_days, 1};
  // The bracket and colon make the key match whole, so "002" is not found inside "[1002:". The
  // first matching group wins.
  std::size_t start = groups.find("[" + std::string(key) + ":");
  std::size_t skip = key.size() + 2;
  if (start == std::string_view::npos) {
    // The "[*:" group serves only keys without a group of their own; it doesn't fill in the "*"
    // fields of a key's group.
    start = groups.find("[*:");
    skip = 3;
    if (start == std::string_view::npos) return rule;
  }
  std::string_view rest = groups.substr(start + skip);
  rest = rest.substr(0, rest.find(']'));
  std::int64_t* fields[] = {&rule.max_msgs, &rule.purge_days, &rule.msg_type};
  for (int i = 0; i < 3; ++i) {
    // The third field takes all that is left, so an extra colon makes it no number and the type
    // stays 1.
    const std::size_t colon = i < 2 ? rest.find(':') : std::string_view::npos;
    const std::string_view field = rest.substr(0, colon);
    rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
    if (Trimmed(field) == "*") continue;
    // An empty, missing or unreadable field keeps the value passed in, just as "*" does.
    if (const std::optional<std::int64_t> value = PlainNumber(Trimmed(field))) *fields[i] = *value;
  }
  return rule;
}

bool NamesUser(std::string_view field, std::string_view user) {
  const std::string_view a = Trimmed(field);
  const std::string_view b = Trimmed(user);
  // A blank user name matches nobody, not even a blank field. Equal lengths are required, so "JOHN
  // SMITHSON" is not "JOHN SMITH".
  if (b.empty() || a.size() != b.size()) return false;
  auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (upper(a[i]) != upper(b[i])) return false;
  }
  return true;
}

bool Selected(std::int64_t msg_type, bool to_user, bool from_user) {
  switch (msg_type) {
    case 0: return false;
    case 2: return from_user;
    case 3: return to_user;
    case 4: return to_user || from_user;
    // Type 1, which RuleOf gives by default, and unknown types take every message.
    default: return true;
  }
}

// --- Names ---

std::string ConferenceKey(std::uint16_t conference) {
  char key[8];
  // Three digits is a minimum, not a cut: 5 gives "005", 5000 gives "5000".
  std::snprintf(key, sizeof key, "%03u", static_cast<unsigned>(conference));
  return key;
}

std::uint16_t ConfiguredOldReplies(std::string_view entry) {
  // The entry is not trimmed, so a blank beside the number already leads to 5000.
  const std::optional<std::int64_t> number = PlainNumber(entry);
  return number && *number >= 0 && *number <= 65535 ? static_cast<std::uint16_t>(*number) : 5000;
}

std::uint16_t OldRepliesNumber(const SoakRules& rules, std::uint16_t configured,
                               std::optional<std::uint16_t> stored,
                               const std::set<std::uint16_t>& taken) {
  // The configured number wins whenever it is free, even if another was stored before.
  if (!rules.old_replies_own_number || !taken.contains(configured)) return configured;
  // Staying with the stored number keeps the index under one name from import to import.
  if (stored && !taken.contains(*stored)) return *stored;
  // With 5000 configured and taken and nothing usable stored, this tries 5001 onwards, going from
  // 65535 round to 0. It ends only if `taken` leaves some number free.
  for (auto number = static_cast<std::uint16_t>(configured + 1u);; ++number) {
    if (!taken.contains(number)) return number;
  }
}

std::string OldRepliesKey(const SoakRules& rules, std::string_view entry, std::uint16_t number) {
  // Entry "77" names the index "077" by its number, but "77" as written.
  return rules.old_replies_own_number ? ConferenceKey(number) : std::string(entry);
}

// --- Lists ---

namespace {

void SortNewestFirst(std::vector<Listed>& list) {
  // The sort must be stable: messages of equal arrival keep the order the caller put them in.
  std::stable_sort(list.begin(), list.end(),
                   [](const Listed& a, const Listed& b) { return a.arrival > b.arrival; });
}

}  // namespace

std::vector<Listed> MergeImport(const SoakRules& rules, const std::vector<Listed>& added,
                                const std::vector<Listed>& old) {
  // New messages go in front. Under import-then-packet this is the final order, and under
  // newest-first it decides between equal arrivals.
  std::vector<Listed> merged = added;
  merged.insert(merged.end(), old.begin(), old.end());
  if (rules.order == ListOrder::kNewestFirst) SortNewestFirst(merged);
  return merged;
}

std::vector<Listed> Limit(const SoakRules& rules, const std::vector<Listed>& list,
                          std::int64_t max_msgs) {
  // A negative limit means none, while 0 empties the list.
  if (max_msgs < 0 || static_cast<std::int64_t>(list.size()) <= max_msgs) return list;
  const auto keep = static_cast<std::ptrdiff_t>(max_msgs);
  // Which messages go depends on the list's order, so it must be merged before it is cut. Of five
  // with a limit of 3, "first" keeps the 1st to 3rd and "last" the 3rd to 5th.
  if (rules.limit == LimitKeeps::kFirstListed) return {list.begin(), list.begin() + keep};
  return {list.end() - keep, list.end()};
}

// Gives an index after a repack, where `walk` holds the messages that may be listed, in the order
// the repack meets them.
std::vector<Listed> RepackedList(const SoakRules& rules, const std::vector<Listed>& old,
                                 const std::vector<Listed>& walk) {
  if (!rules.repack_keeps_lists) {
    // Rebuilding ignores `old`, so a message an earlier limit had cut is listed again if the walk
    // has it.
    std::vector<Listed> rebuilt = walk;
    if (rules.order == ListOrder::kNewestFirst) SortNewestFirst(rebuilt);
    return rebuilt;
  }
  std::set<int> kept;
  for (const Listed& l : walk) kept.insert(l.message);
  std::vector<Listed> list;
  // Going through `old` keeps its order and never adds: a message in the walk that was not listed
  // stays unlisted.
  for (const Listed& l : old) {
    if (kept.contains(l.message)) list.push_back(l);
  }
  return list;
}

bool WalkedBefore(std::uint16_t a, std::uint16_t b) {
  // The order is that of file names as text, not of numbers: "1001.NDX" comes before "101.NDX",
  // and "5000.NDX" before "900.NDX". The suffix counts too, as "." sorts before digits and so puts
  // 100 before 1001.
  return ConferenceKey(a) + ".NDX" < ConferenceKey(b) + ".NDX";
}

}  // namespace tarnway::soak
