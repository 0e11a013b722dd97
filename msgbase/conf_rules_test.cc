#include "msgbase/conf_rules.h"

#include <gtest/gtest.h>

#include <span>
#include <string>
#include <vector>

#include "platform/testing/fake_clock.h"

namespace tarnway {
namespace {

BbsSettings SettingsWith(const std::string& rules) {
  BbsSettings settings;
  settings.MaxMsgsPerConf = 300;
  settings.PurgeMsgDays = 30;
  settings.ExtraConfRules = rules;
  return settings;
}

// The rules text, the conference looked up in it, and the rule it gives.
struct RuleCase {
  std::string rules;
  std::string conference;
  ConfRule rule;
};

void ExpectRules(std::span<const RuleCase> cases) {
  for (const RuleCase& c : cases) {
    SCOPED_TRACE(c.rules + " / " + c.conference);
    const ConfRule rule = GetConfRule(SettingsWith(c.rules), c.conference);
    EXPECT_EQ(rule.MaxMsgs, c.rule.MaxMsgs);
    EXPECT_EQ(rule.PurgeDays, c.rule.PurgeDays);
    EXPECT_EQ(rule.MsgType, c.rule.MsgType);
  }
}

TEST(GetConfRuleTest, TakesTheConferencesEntryTheWildcardOrTheDefaults) {
  const RuleCase cases[] = {
      {"[001:50:*:3][*:100:14:1]", "001", {50, 30, 3}},
      {"[001:50:*:3][*:100:14:1]", "002", {100, 14, 1}},
      {"[001:50:*:3][*:100:14:1]", "01", {100, 14, 1}},  // no "[01:" anywhere
      {"[*:100:14:1][001:50:*:3]", "001", {50, 30, 3}},  // own entry wins wherever it stands
      {"[*:100:14:1][001:50:*:3]", "002", {100, 14, 1}},
      {"", "001", {300, 30, 1}},
      {"[001:50:*:3]", "002", {300, 30, 1}},
      {"[0010:5:5:5]", "001", {300, 30, 1}},        // the key ends at its ":"
      {"[personal:5:5:5]", "PERSONAL", {300, 30, 1}},  // case counts
      {"[PERSONAL:5:5:4]", "PERSONAL", {5, 5, 4}},
      {"[*:*:*:*]", "001", {300, 30, 1}},
      // A field that is no plain number or out of its range keeps its
      // default, as "*" does: an empty Max-Msg is no limit of 0.
      {"[005::7:2]", "005", {300, 7, 2}},
      {"[005:30]", "005", {300, 30, 1}},  // no ":" left: the first two fields are empty
      {"[005:]", "005", {300, 30, 1}},
      {"[005:", "005", {300, 30, 1}},
      {"[005:abc:-1:x]", "005", {300, 30, 1}},
      {"[005:0:0:0]", "005", {0, 0, 0}},  // a 0 typed is a 0
      {"[005:8388609:1:5]", "005", {300, 1, 1}},
      {"[001: 50 : 7 :4 ]", "001", {50, 7, 4}},  // blanks around a number are ignored
      {"[001:1:2:3:4]", "001", {1, 2, 1}},       // the third field keeps further ":"
      {"[001:5x:*:2]", "001", {300, 30, 2}},
      {"[001:123456789:*:1]", "001", {300, 30, 1}},  // cut to 8: 12345678, too many
      {"[001:1234567:*:1]", "001", {1234567, 30, 1}},
      {"[001:1:2:        3]", "001", {1, 2, 1}},  // the digit after 8 blanks is cut off
  };
  ExpectRules(cases);
}

TEST(GetConfRuleTest, AMissingClosingBracketLosesTheLastCharacter) {
  const RuleCase cases[] = {
      {"[001:50:*:3][*:100:14:2", "002", {100, 14, 1}},
      {"[*:100:14:25", "002", {100, 14, 2}},
      {"[001:50:*:3][*:100:14:2", "001", {50, 30, 3}},  // the closed entry is whole
      // An entry without "]" runs on to the next one's "]".
      {"[001:50:7:3[*:1:1:1]", "001", {50, 7, 1}},
  };
  ExpectRules(cases);
}

TEST(ConfRuleNotesTest, SaysEachFieldThatTakesItsDefaultOnce) {
  BbsSettings settings = SettingsWith("[001:abc:7:9][*:*:*:*][002:50:-3:1][001:x:y:z][005:3]");
  EXPECT_EQ(ConfRuleNotes(settings, "down/DEMO.SET"),
            (std::vector<std::string>{
                "tarnway: down/DEMO.SET, entry [10], [001:abc:7:9]: the Max-Msg field \"abc\" is "
                "not a number; its default 300 is taken",
                "tarnway: down/DEMO.SET, entry [10], [001:abc:7:9]: the Msg-Type field \"9\" is "
                "out of range (0 to 4); its default 1 is taken",
                "tarnway: down/DEMO.SET, entry [10], [002:50:-3:1]: the D-Purge field \"-3\" is "
                "out of range (0 to 2147483647); its default 30 is taken",
                "tarnway: down/DEMO.SET, entry [10], [005:3]: the Max-Msg field \"\" is not a "
                "number; its default 300 is taken",
                "tarnway: down/DEMO.SET, entry [10], [005:3]: the D-Purge field \"\" is not a "
                "number; its default 30 is taken",
            }));
  EXPECT_TRUE(ConfRuleNotes(SettingsWith("[001:50:*:3][*:100:14:1]"), "X").empty());
  EXPECT_TRUE(ConfRuleNotes(SettingsWith("no groups [ at all"), "X").empty());
}

TEST(GetConfRuleTest, ReadsAFullLengthRulesText) {
  // An entry at the very end of a 255-character text.
  const std::string rules = "[*:1:1:1]" + std::string(235, ' ') + "[999:7:8:4]";
  ASSERT_EQ(rules.size(), 255u);
  const ConfRule rule = GetConfRule(SettingsWith(rules), "999");
  EXPECT_EQ(rule.MaxMsgs, 7);
  EXPECT_EQ(rule.PurgeDays, 8);
  EXPECT_EQ(rule.MsgType, 4);
}

MsgHeader HeaderTo(const std::string& to, const std::string& from) {
  MsgHeader header{};
  header.fill(' ');
  SetFieldText(header, msg_header::kTo, to);
  SetFieldText(header, msg_header::kFrom, from);
  return header;
}

TEST(MatchUserTest, ComparesWholeNamesWithoutBlanksOrLetterCase) {
  const struct {
    std::string to, from, user;
    bool to_user, from_user;
  } cases[] = {
      {"  john smith", "SYSOP", "JOHN SMITH", true, false},
      {"JOHN SMITH", "SYSOP", "John Smith", true, false},
      {"SYSOP", "John Smith   ", "JOHN SMITH", false, true},
      {"JOHN SMITH", "JOHN SMITH", "JOHN SMITH", true, true},
      {"TESTUSER", "ALL", "testuser", true, false},       // a ViSiON/3 packet's name
      {"ALL", "testuser", " testuser  ", false, true},    // the name's blanks do not count
      // Whole names only: neither a longer name nor a part of one.
      {"ALICE", "ALL", "AL", false, false},
      {"JOHNSON", "ALL", "JOHN", false, false},
      {"MR. JOHN SMITH JR", "X", "JOHN SMITH", false, false},
      {"JOHN", "ALL", "JOHN SMITH", false, false},
      {"JOHN  SMITH", "ALL", "JOHN SMITH", false, false},
      // No name names no one, not even an empty field.
      {"ALL", "SYSOP", "", false, false},
      {"", "", "  ", false, false},
      // A 25-character name fills the field.
      {"ABCDEFGHIJKLMNOPQRSTUVWXY", "X", "abcdefghijklmnopqrstuvwxy", true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("[" + c.to + "] [" + c.from + "] [" + c.user + "]");
    PacketInfo packet;
    packet.UserName = c.user;
    const UserMatch match = MatchUser(HeaderTo(c.to, c.from), packet);
    EXPECT_EQ(match.to_user, c.to_user);
    EXPECT_EQ(match.from_user, c.from_user);
  }
}

TEST(MatchUserTest, ReadsOnlyTheToAndFromFields) {
  MsgHeader header = HeaderTo("ALL", "SYSOP");
  SetFieldText(header, msg_header::kSubject, "JOHN SMITH");
  SetFieldText(header, msg_header::kTime, "JOHN ");  // just before To
  PacketInfo packet;
  packet.UserName = "JOHN";
  const UserMatch match = MatchUser(header, packet);
  EXPECT_FALSE(match.to_user);
  EXPECT_FALSE(match.from_user);
}

TEST(MessageSelectedTest, EachMsgTypeLetsItsMessagesThrough) {
  const UserMatch none{false, false}, to{true, false}, from{false, true}, both{true, true};
  const struct {
    std::int32_t msg_type;
    bool none, to, from, both;
  } cases[] = {
      {1, true, true, true, true},
      {2, false, false, true, true},
      {3, false, true, false, true},
      {4, false, true, true, true},
      {0, true, true, true, true},  // the import skips such a conference before asking
      {5, true, true, true, true},
      {-2, true, true, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.msg_type);
    EXPECT_EQ(MessageSelected(c.msg_type, none), c.none);
    EXPECT_EQ(MessageSelected(c.msg_type, to), c.to);
    EXPECT_EQ(MessageSelected(c.msg_type, from), c.from);
    EXPECT_EQ(MessageSelected(c.msg_type, both), c.both);
  }
}

class StampHeaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    packet_.PacketDate = "05-17-1994";
    packet_.PacketTime = "21:30:45";
    original_.fill('x');
    SetFieldText(original_, msg_header::kDate, "01-02-93");
    SetFieldText(original_, msg_header::kTime, "03:04");
  }
  // Everything but Date and Time, which the stamp may change.
  static std::string Rest(const MsgHeader& h) {
    std::string text(reinterpret_cast<const char*>(h.data()), h.size());
    return text.erase(msg_header::kDate.offset, 13);
  }

  FakeClock clock_{DateTime{2001, 7, 9, 8, 5, 59}};
  PacketInfo packet_;
  MsgHeader original_{};
};

TEST_F(StampHeaderTest, PreparesTheTextsWithoutTheCentury) {
  const HeaderStamp stamp = MakeHeaderStamp(clock_, packet_);
  EXPECT_EQ(stamp.today_date, "07-09-01");
  EXPECT_EQ(stamp.current_time, "08:05");
  EXPECT_EQ(stamp.packet_date, "05-17-94");
  EXPECT_EQ(stamp.packet_time, "21:30:45");
}

TEST_F(StampHeaderTest, StampsByTheSettingsLetter) {
  const HeaderStamp stamp = MakeHeaderStamp(clock_, packet_);
  const struct {
    char letter;
    std::string date, time;
  } cases[] = {
      {'C', "07-09-01", "08:05"}, {'P', "05-17-94", "21:30"}, {'N', "01-02-93", "03:04"},
      {'c', "01-02-93", "03:04"}, {'p', "01-02-93", "03:04"}, {'\0', "01-02-93", "03:04"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.letter);
    MsgHeader header = original_;
    StampHeader(header, c.letter, stamp);
    EXPECT_EQ(FieldText(header, msg_header::kDate), c.date);
    EXPECT_EQ(FieldText(header, msg_header::kTime), c.time);
    EXPECT_EQ(Rest(header), Rest(original_));
  }
}

// A stamp never writes a date that the age of a message cannot be read
// from: a packet without a usable date is stamped with today's date and the
// current time, as the letter "C" stamps.
TEST_F(StampHeaderTest, APacketDateThatCannotBeReadBackStampsToday) {
  const struct {
    const char* date;
    const char* time;
    const char* stamped_date;
    const char* stamped_time;
  } cases[] = {
      {"04-08-2024", "10:43:07", "04-08-24", "10:43"},
      {"12-31-1990", "23:59:00", "12-31-90", "23:59"},
      {"01-01-2089", "00:00:00", "01-01-89", "00:00"},
      {"05-17-1994", "", "05-17-94", "00:00"},  // a date without a time: midnight
      {"", "21:30:45", "07-09-01", "08:05"},
      {"", "", "07-09-01", "08:05"},
      {"12-31-1989", "21:30:45", "07-09-01", "08:05"},  // would read as 2089
      {"01-01-2090", "21:30:45", "07-09-01", "08:05"},  // would read as 1990
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.date) + " " + c.time);
    packet_.PacketDate = c.date;
    packet_.PacketTime = c.time;
    EXPECT_EQ(PacketDateStamps(packet_), std::string(c.stamped_date) != "07-09-01");
    MsgHeader header = original_;
    StampHeader(header, 'P', MakeHeaderStamp(clock_, packet_));
    EXPECT_EQ(FieldText(header, msg_header::kDate), c.stamped_date);
    EXPECT_EQ(FieldText(header, msg_header::kTime), c.stamped_time);
    EXPECT_EQ(Rest(header), Rest(original_));
  }
}

}  // namespace
}  // namespace tarnway
