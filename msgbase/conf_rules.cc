#include "msgbase/conf_rules.h"

#include <array>
#include <string_view>

#include "common/dates.h"
#include "common/text.h"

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

// Whether `user` occurs in the field's text cut of its blanks at the end and
// then at the start (one character always stays, as TrimRight and TrimLeft
// leave it) and upper-cased. Done in place: every header of an import and a
// repack is matched.
bool FieldNamesUser(const MsgHeader& header, HeaderField field, std::string_view user) {
  const char* text = reinterpret_cast<const char*>(header.data()) + field.offset;
  std::size_t end = field.width;
  while (end > 1 && text[end - 1] == ' ') --end;
  std::size_t start = 0;
  while (end - start > 1 && text[start] == ' ') ++start;
  std::array<char, kBlockSize> upper;
  const std::size_t length = end - start;
  for (std::size_t i = 0; i < length; ++i) {
    const char c = text[start + i];
    upper[i] = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  }
  return std::string_view(upper.data(), length).find(user) != std::string_view::npos;
}

}  // namespace

UserMatch MatchUser(const MsgHeader& header, const PacketInfo& packet) {
  return UserMatch{FieldNamesUser(header, msg_header::kTo, packet.UserName),
                   FieldNamesUser(header, msg_header::kFrom, packet.UserName)};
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
