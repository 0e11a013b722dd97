#include "msgbase/conf_rules.h"

#include <algorithm>
#include <array>
#include <climits>
#include <optional>
#include <string_view>

#include "common/dates.h"
#include "common/text.h"
#include "platform/ascii_case.h"

namespace tarnway {

namespace {

constexpr std::size_t kRuleFieldWidth = 8;

// Takes the text before the first ":" of `rest` and removes it with the ":";
// when no ":" is left the field is empty and nothing is removed.
std::string TakeField(std::string& rest) {
  const std::size_t colon = rest.find(':');
  if (colon == std::string::npos) return "";
  std::string field = rest.substr(0, colon);
  rest.erase(0, colon + 1);
  return field;
}

// The three fields of the group whose "[" stands at `start`, for a key of
// `key_length` characters, each cut to 8 characters; and the group's text.
struct RuleFields {
  std::array<std::string, 3> fields;  // Max-Msg, D-Purge, Msg-Type
  std::string group;
};

RuleFields FieldsAt(const std::string& rules, std::size_t start, std::size_t key_length) {
  // With p the 1-based position of the "[" and m the key's length, count L
  // up to the first "]" after p or to the last character of the text; the
  // fields are the L - m - 2 characters after the ":". An entry without its
  // "]" thus loses the text's last character.
  const std::size_t p = start + 1;
  const std::size_t m = key_length;
  std::size_t length = 1;
  while (p + length < rules.size() && rules[p + length - 1] != ']') ++length;
  std::string rest;
  if (length >= m + 2 && start + m + 2 <= rules.size()) {
    rest = rules.substr(start + m + 2, length - m - 2);
  }
  RuleFields out;
  out.group = rules.substr(start, length + 1);
  out.fields[0] = Cut(TakeField(rest), kRuleFieldWidth);
  out.fields[1] = Cut(TakeField(rest), kRuleFieldWidth);
  out.fields[2] = Cut(rest, kRuleFieldWidth);
  return out;
}

// The names of the fields and the values each may take.
constexpr std::array<const char*, 3> kFieldNames = {"Max-Msg", "D-Purge", "Msg-Type"};
constexpr std::array<std::int64_t, 3> kFieldMax = {kMaxMsgsPerIndex, INT32_MAX, 4};

// The value of field `i`: "*" keeps the default, and so does a field that
// is no plain number or out of the field's range.
std::optional<std::int64_t> FieldValue(const std::string& field, std::size_t i) {
  if (field == "*") return std::nullopt;
  const std::optional<std::int64_t> value = PlainNumber(field);
  if (!value || *value < 0 || *value > kFieldMax[i]) return std::nullopt;
  return value;
}

std::array<std::int32_t, 3> Defaults(const BbsSettings& settings) {
  return {settings.MaxMsgsPerConf, settings.PurgeMsgDays, 1};
}

}  // namespace

ConfRule GetConfRule(const BbsSettings& settings, std::string_view conference) {
  std::array<std::int32_t, 3> values = Defaults(settings);
  const std::string& rules = settings.ExtraConfRules;

  std::string_view key = conference;
  std::size_t start = rules.find(std::string("[").append(key).append(":"));
  if (start == std::string::npos) {
    key = "*";
    start = rules.find("[*:");
  }
  if (start != std::string::npos) {
    const RuleFields found = FieldsAt(rules, start, key.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
      if (const std::optional<std::int64_t> value = FieldValue(found.fields[i], i)) {
        values[i] = static_cast<std::int32_t>(*value);
      }
    }
  }
  return ConfRule{values[0], values[1], values[2]};
}

std::vector<std::string> ConfRuleNotes(const BbsSettings& settings, const std::string& path) {
  std::vector<std::string> notes;
  const std::string& rules = settings.ExtraConfRules;
  const std::array<std::int32_t, 3> defaults = Defaults(settings);
  std::vector<std::string> keys;
  for (std::size_t start = rules.find('['); start != std::string::npos;
       start = rules.find('[', start + 1)) {
    // A group is found by "[" + key + ":"; the first of a key is the one
    // that counts.
    const std::size_t colon = rules.find(':', start);
    if (colon == std::string::npos) break;
    const std::string key = rules.substr(start + 1, colon - start - 1);
    if (key.find_first_of("[]") != std::string::npos ||
        std::find(keys.begin(), keys.end(), key) != keys.end()) {
      continue;
    }
    keys.push_back(key);
    const RuleFields found = FieldsAt(rules, start, key.size());
    for (std::size_t i = 0; i < found.fields.size(); ++i) {
      const std::string& field = found.fields[i];
      if (field == "*" || FieldValue(field, i)) continue;
      const std::string what = PlainNumber(field) ? "is out of range (0 to " +
                                                        std::to_string(kFieldMax[i]) + ")"
                                                  : "is not a number";
      notes.push_back("tarnway: " + path + ", entry [10], " + found.group + ": the " +
                      kFieldNames[i] + " field \"" + field + "\" " + what + "; its default " +
                      std::to_string(defaults[i]) + " is taken");
    }
  }
  return notes;
}

namespace {

// Whether the field names the user as QWK readers take it: the whole name,
// blanks at either end and letter case not counting. Packets give names in
// any case (a ViSiON/3 packet has "testuser"), and a user AL is not ALICE.
// `user` is already without its blanks; an empty name names no one.
bool FieldNamesUser(const MsgHeader& header, HeaderField field, std::string_view user) {
  const std::string_view text = Blankless(
      {reinterpret_cast<const char*>(header.data()) + field.offset, field.width});
  if (user.empty() || text.size() != user.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (UpperAscii(text[i]) != UpperAscii(user[i])) return false;
  }
  return true;
}

}  // namespace

UserMatch MatchUser(const MsgHeader& header, const PacketInfo& packet) {
  const std::string_view user = Blankless(packet.UserName);
  return UserMatch{FieldNamesUser(header, msg_header::kTo, user),
                   FieldNamesUser(header, msg_header::kFrom, user)};
}

bool MessageSelected(std::int32_t msg_type, UserMatch match) {
  switch (msg_type) {
    case 2:
      return match.from_user;
    case 3:
      return match.to_user;
    case 4:
      return match.to_user || match.from_user;
    default:
      return true;
  }
}

bool PacketDateStamps(const PacketInfo& packet) {
  return !packet.PacketDate.empty() &&
         WithCentury(WithoutCentury(packet.PacketDate)) == packet.PacketDate;
}

HeaderStamp MakeHeaderStamp(Clock& clock, const PacketInfo& packet) {
  HeaderStamp stamp{WithoutCentury(TodayDateText(clock)), CurrentTimeText(clock), "", ""};
  if (PacketDateStamps(packet)) {
    stamp.packet_date = WithoutCentury(packet.PacketDate);
    stamp.packet_time = packet.PacketTime.empty() ? "00:00" : packet.PacketTime;
  } else {
    stamp.packet_date = stamp.today_date;
    stamp.packet_time = stamp.current_time;
  }
  return stamp;
}

void StampHeader(MsgHeader& header, char stamp_new_msgs, const HeaderStamp& stamp) {
  const std::string* date = nullptr;
  const std::string* time = nullptr;
  if (stamp_new_msgs == 'C') {
    date = &stamp.today_date;
    time = &stamp.current_time;
  } else if (stamp_new_msgs == 'P') {
    date = &stamp.packet_date;
    time = &stamp.packet_time;
  } else {
    return;
  }
  // SetFieldText keeps the first 8 (5) characters and fills with blanks.
  SetFieldText(header, msg_header::kDate, *date);
  SetFieldText(header, msg_header::kTime, *time);
}

}  // namespace tarnway
