#include "msgbase/conf_rules.h"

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

void ApplyField(std::string_view field, std::int32_t* value) {
  const std::string cut = Cut(field, kRuleFieldWidth);
  if (cut != "*") *value = TextToInt(cut);
}

}  // namespace

ConfRule GetConfRule(const BbsSettings& settings, std::string_view conference) {
  ConfRule rule{settings.MaxMsgsPerConf, settings.PurgeMsgDays, 1};
  const std::string& rules = settings.ExtraConfRules;

  std::string_view key = conference;
  std::size_t start = rules.find(std::string("[").append(key).append(":"));
  if (start == std::string::npos) {
    key = "*";
    start = rules.find("[*:");
    if (start == std::string::npos) return rule;
  }

  // With p the 1-based position of the "[" and m the key's length, count L
  // up to the first "]" after p or to the last character of the text; the
  // fields are the L - m - 2 characters after the ":". An entry without its
  // "]" thus loses the text's last character.
  const std::size_t p = start + 1;
  const std::size_t m = key.size();
  std::size_t length = 1;
  while (p + length < rules.size() && rules[p + length - 1] != ']') ++length;
  std::string rest;
  if (length >= m + 2 && start + m + 2 <= rules.size()) {
    rest = rules.substr(start + m + 2, length - m - 2);
  }

  const std::string max_msgs = TakeField(rest);
  const std::string purge_days = TakeField(rest);
  ApplyField(max_msgs, &rule.MaxMsgs);
  ApplyField(purge_days, &rule.PurgeDays);
  ApplyField(rest, &rule.MsgType);
  return rule;
}

namespace {

// The text without blanks at either end.
std::string_view Blankless(std::string_view text) {
  const std::size_t start = text.find_first_not_of(' ');
  if (start == std::string_view::npos) return {};
  return text.substr(start, text.find_last_not_of(' ') + 1 - start);
}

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

HeaderStamp MakeHeaderStamp(Clock& clock, const PacketInfo& packet) {
  return HeaderStamp{WithoutCentury(TodayDateText(clock)), CurrentTimeText(clock),
                     WithoutCentury(packet.PacketDate), packet.PacketTime};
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
