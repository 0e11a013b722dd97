// The soak's model of the rules, pinned on its own: a model that shared a
// fault with the tool would agree with it, so its days, ages, numbers and
// orders are held here to the calendar and to the rules as written.
#include "tools/soak/soak_rules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarnway::soak {
namespace {

// Days are compared as differences, so the table holds whatever day a count starts from; only the
// absolute value after it pins the formula's origin.
TEST(SoakRulesTest, DaysAreCalendarDaysAndTheOldFormulaIsKeptForComparison) {
  const SoakRules calendar;
  SoakRules formula;
  formula.days = DayCount::kFormula;
  struct Case {
    const char* from;
    const char* to;
    std::int64_t calendar_days;
    std::int64_t formula_days;
  };
  // The formula gives 4 days from 02-28 to 03-01 in a leap year and in a common one alike, and its
  // step over New Year varies: 0 into 2024, -1 into 1994. The last row is a span on which both
  // counts agree, at 365.
  const Case cases[] = {
      {"02-28-2024", "03-01-2024", 2, 4},  // a leap day between
      {"02-28-2023", "03-01-2023", 1, 4},
      {"01-31-2025", "02-01-2025", 1, 0},
      {"12-31-2023", "01-01-2024", 1, 0},
      {"12-31-1993", "01-01-1994", 1, -1},
      {"07-01-2023", "06-30-2024", 365, 365},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.from) + " to " + c.to);
    EXPECT_EQ(DayOf(calendar, c.to) - DayOf(calendar, c.from), c.calendar_days);
    EXPECT_EQ(DayOf(formula, c.to) - DayOf(formula, c.from), c.formula_days);
  }
  EXPECT_EQ(DayOf(formula, "01-01-1993"), 727937);
  EXPECT_EQ(DaysFromCivil({2024, 2, 29}) + 1, DaysFromCivil({2024, 3, 1}));
  const CivilDate leap = CivilFromDays(DaysFromCivil({2024, 2, 29}));
  EXPECT_EQ(DateText(leap), "02-29-2024");
}

// A tens digit of 9 covers the years 90 to 99 only, so 12-31-99 falls in 1999 and the next day,
// 01-01-00, in 2000.
TEST(SoakRulesTest, HeaderYearsTakeTheirCenturyFromTheTensDigit) {
  const SoakRules rules;
  EXPECT_EQ(HeaderDayOf(rules, "12-31-99"), DayOf(rules, "12-31-1999"));
  EXPECT_EQ(HeaderDayOf(rules, "01-01-00"), DayOf(rules, "01-01-2000"));
  EXPECT_EQ(HeaderDayOf(rules, "06-30-23"), DayOf(rules, "06-30-2023"));
}

TEST(SoakRulesTest, AMessageAsOldAsItsPurgeDaysGoesAtTheRepack) {
  SoakRules rules;
  const std::int64_t today = DayOf(rules, "03-01-2024");
  // The comparison is strict: 02-23 plus 7 days is 03-01, which is today and not later, so the
  // message goes; 02-24 reaches 03-02 and stays.
  EXPECT_FALSE(SurvivesRepack(rules, DayOf(rules, "02-23-2024"), 7, today));
  EXPECT_TRUE(SurvivesRepack(rules, DayOf(rules, "02-24-2024"), 7, today));
  // This holds only if 02-29 is counted: 02-28 plus 2 is 03-01 in 2024, but would be 03-02, and
  // survive, in a common year.
  EXPECT_FALSE(SurvivesRepack(rules, DayOf(rules, "02-28-2024"), 2, today));
  rules.age_shift = 1;  // broken on purpose
  EXPECT_TRUE(SurvivesRepack(rules, DayOf(rules, "02-23-2024"), 7, today));
  // RepackDue takes no rules, so the shift set above cannot move it. The day the interval is
  // reached already counts: 02-23 plus 7 is today, 02-24 plus 7 is tomorrow.
  EXPECT_TRUE(RepackDue(DayOf(rules, "02-23-2024"), 7, today));
  EXPECT_FALSE(RepackDue(DayOf(rules, "02-24-2024"), 7, today));
}

TEST(SoakRulesTest, ASettingsNumberThatIsNoPlainNumberTakesTheDefault) {
  const SoakRules rules;
  SoakRules old = rules;
  old.numbers_default = false;
  struct Case {
    const char* text;
    std::int64_t value;
    std::int64_t old_value;
  };
  // The default is 7, so "seven", the empty text and "1O" (a letter O at its end) show it most
  // plainly. The old reading gives 0 even for "7 days", not the leading digit, and lets -3 through
  // although the low bound is 0.
  const Case cases[] = {
      {"14", 14, 14},  {" 10 ", 10, 10}, {"7 days", 7, 0}, {"seven", 7, 0},
      {"", 7, 0},      {"7.5", 7, 0},    {"1O", 7, 0},     {"99999999999", 7, 0},
      {"-3", 7, -3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("\"") + c.text + "\"");
    EXPECT_EQ(SettingNumber(rules, c.text, 7, 0, 0x7FFFFFFF), c.value);
    EXPECT_EQ(SettingNumber(old, c.text, 7, 0, 0x7FFFFFFF), c.old_value);
  }
}

TEST(SoakRulesTest, AConferenceRuleIsItsOwnGroupElseTheWildcardElseTheDefaults) {
  const std::string groups = "[002:30:*:1][PERSONAL:*:30:*][*:100:14:3]";
  struct Case {
    const char* key;
    ConferenceRule rule;
  };
  // A "*" field falls back to the defaults passed in, not to the wildcard group: 002 gets 7 purge
  // days and not 14, and PERSONAL gets a limit of 200 and not 100. Only 005, which has no group of
  // its own, takes the wildcard's numbers.
  const Case cases[] = {
      {"002", {30, 7, 1}},
      {"PERSONAL", {200, 30, 1}},
      {"005", {100, 14, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    const ConferenceRule rule = RuleOf(groups, c.key, 200, 7);
    EXPECT_EQ(rule.max_msgs, c.rule.max_msgs);
    EXPECT_EQ(rule.purge_days, c.rule.purge_days);
    EXPECT_EQ(rule.msg_type, c.rule.msg_type);
  }
  const ConferenceRule none = RuleOf("[002:30:*:1]", "005", 200, 7);
  EXPECT_EQ(none.max_msgs, 200);
  EXPECT_EQ(none.msg_type, 1);
  // Type 0 refuses a message even when it is both to and from the user; type 3 looks at the
  // addressee alone, and type 4 is content with either.
  EXPECT_FALSE(Selected(0, true, true));
  EXPECT_TRUE(Selected(3, true, false));
  EXPECT_FALSE(Selected(3, false, true));
  EXPECT_TRUE(Selected(4, false, true));
}

TEST(SoakRulesTest, StampsAndNames) {
  const SoakRules rules;
  SoakRules old;
  UseOldRules(old);
  EXPECT_EQ(StampedDate(rules, "06-30-2023"), "06-30-23");
  EXPECT_EQ(StampedDate(rules, PacketClockOf(rules, "06-30-23,14:22:01").date), "06-30-23");
  EXPECT_EQ(PacketClockOf(rules, "06-30-23,14:22:01").time, "14:22:01");
  // The old way takes the first ten characters as the date, the length of MM-DD-YYYY, so an
  // eight-character date brings the comma and the first digit of the hour with it.
  EXPECT_EQ(PacketClockOf(old, "06-30-23,14:22:01").date, "06-30-23,1");
  EXPECT_EQ(OldRepliesKey(rules, "77", 77), "077");
  EXPECT_EQ(OldRepliesKey(old, "77", 77), "77");
  EXPECT_EQ(ConfiguredOldReplies("77"), 77);
  EXPECT_EQ(ConfiguredOldReplies("O_REP"), 5000);
  EXPECT_EQ(ConferenceKey(1), "001");
  EXPECT_EQ(ConferenceKey(1001), "1001");
  EXPECT_TRUE(NamesUser(" John Smith ", "JOHN SMITH"));
  // A match must cover the whole name: neither a longer field that begins with the user's name nor
  // a field that stops one letter short will do.
  EXPECT_FALSE(NamesUser("JOHN SMITHSON", "JOHN SMITH"));
  EXPECT_FALSE(NamesUser("JOHN SMIT", "JOHN SMITH"));
}

TEST(SoakRulesTest, OldRepliesTakesANumberNoConferenceHas) {
  const SoakRules rules;
  EXPECT_EQ(OldRepliesNumber(rules, 900, std::nullopt, {1, 2}), 900);
  // The search steps upward past each taken number: 900 and 901 are taken, so 902 is the first
  // free one.
  EXPECT_EQ(OldRepliesNumber(rules, 900, std::nullopt, {900, 901}), 902);
  // A free stored number goes before the search, so 903 is kept although 902 is free as well.
  EXPECT_EQ(OldRepliesNumber(rules, 900, 903, {900, 901}), 903);
  // The configured number comes back as soon as it is free, even when a different number is
  // stored.
  EXPECT_EQ(OldRepliesNumber(rules, 900, 901, {1}), 900);
  // The search wraps past the largest 16-bit number: 65535 is taken, then 0 is taken, so it ends
  // at 1.
  EXPECT_EQ(OldRepliesNumber(rules, 65535, std::nullopt, {65535, 0}), 1);
  SoakRules old;
  UseOldRules(old);
  EXPECT_EQ(OldRepliesNumber(old, 900, std::nullopt, {900}), 900);
}

// Drops the arrivals, so that the expectations compare which messages are listed and in what
// order.
std::vector<int> Messages(const std::vector<Listed>& list) {
  std::vector<int> out;
  for (const Listed& l : list) out.push_back(l.message);
  return out;
}

TEST(SoakRulesTest, ALimitKeepsTheNewestWhateverTheSizeOfTheImport) {
  SoakRules rules;
  // Yesterday's 1 and 2, today's 3, 4, 5 in the packet's order.
  const std::vector<Listed> old = {{2, 1'000'001}, {1, 1'000'000}};
  // Arrivals rise within an import and jump between imports, so today's first message still counts
  // as later than yesterday's last.
  const std::vector<Listed> added = {{3, 2'000'000}, {4, 2'000'001}, {5, 2'000'002}};
  EXPECT_EQ(Messages(MergeImport(rules, added, old)), (std::vector<int>{5, 4, 3, 2, 1}));
  EXPECT_EQ(Messages(Limit(rules, MergeImport(rules, added, old), 4)),
            (std::vector<int>{5, 4, 3, 2}));
  EXPECT_EQ(Messages(Limit(rules, MergeImport(rules, added, {}), 2)), (std::vector<int>{5, 4}));

  rules.limit = LimitKeeps::kLastListed;  // broken on purpose: the oldest
  // The merged list is 5, 4, 3, 2, 1, and its last two entries are 2 and 1.
  EXPECT_EQ(Messages(Limit(rules, MergeImport(rules, added, old), 2)), (std::vector<int>{2, 1}));

  SoakRules old_rules;
  UseOldRules(old_rules);
  // Each import in the packet's order: one packet over its limit keeps its oldest.
  EXPECT_EQ(Messages(Limit(old_rules, MergeImport(old_rules, added, old), 2)),
            (std::vector<int>{3, 4}));
  EXPECT_EQ(Messages(Limit(rules, MergeImport(rules, added, old), -1)).size(), 5u);
}

TEST(SoakRulesTest, TheRepackKeepsThePersonalListLessWhatItDrops) {
  SoakRules rules;
  // Listed newest first; the repack keeps 1 and 5, meeting them conference
  // by conference; 3 is too old, and 7 was cut by the list's limit.
  const std::vector<Listed> old = {{5, 50}, {3, 30}, {1, 10}};
  const std::vector<Listed> kept = {{1, 10}, {7, 70}, {5, 50}};
  // The result follows the old list's order and uses the walk only to test membership: 5 and 1 are
  // in both, 3 is missing from the walk, and 7 was never in the old list.
  EXPECT_EQ(Messages(RepackedList(rules, old, kept)), (std::vector<int>{5, 1}));
  UseOldRules(rules);
  // A rebuilt list is the walk just as it was met, so 7 returns and the order no longer follows
  // the arrivals 10, 70, 50.
  EXPECT_EQ(Messages(RepackedList(rules, old, kept)), (std::vector<int>{1, 7, 5}));
}

}  // namespace
}  // namespace tarnway::soak
