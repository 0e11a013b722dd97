#include "tools/soak/soak_plan.h"

#include <algorithm>
#include <cstdio>

#include "tools/soak/fnv_hash.h"

namespace tarnway::soak {

namespace {

// The value lines of a settings file, [1] to [18].
using Values = std::array<std::string, 18>;

const std::vector<BbsProfile>& Profiles() {
  static const std::vector<BbsProfile> profiles = [] {
    std::vector<BbsProfile> list;

    // A Qmail-style door: zip packets, four-digit years, header dates kept
    // as the messages were written (some arrive late), the defaults for
    // limits and ages, now and then a conference 5000 (O_REPLIES's number
    // by default), the packet marked once imported.
    BbsProfile alpha;
    alpha.id = "ALPHA";
    alpha.user = "JOHN SMITH";
    alpha.settings = Values{"7", "7", "2", "R", "7", "7", "", "5000", "200", "",
                            "N", "N", "N", "N", "N", "N", "N", "N"};
    alpha.late_percent = 5;
    alpha.burst_percent = 3;
    alpha.burst_min = 150;
    alpha.burst_max = 320;
    alpha.skip_percent = 5;
    alpha.conferences = {{1, "Main Board", 8, true}, {2, "General", 6, true},
                         {3, "Programming", 4, true}, {4, "Hardware", 3, false},
                         {5, "For Sale", 2, true},    {6, "Games", 5, false},
                         {7, "Sysops", 1, true},      {5000, "Internet Mail", 1, false}};
    list.push_back(alpha);

    // A door whose packets come packed by arj now and then; headers stamped
    // with the day of the import, short limits and ages per conference, a
    // conference never imported and one of mail to the user only, now and
    // then a conference with the number entry [8] gives O_REPLIES, the
    // packet deleted once imported.
    BbsProfile bravo;
    bravo.id = "BRAVO";
    bravo.user = "MARY JONES";
    bravo.settings =
        Values{"14", "7", "2", "R", "7", "3", "", "900", "60",
               "[002:30:*:1][003:*:3:*][004:*:*:3][005:*:*:0][PERSONAL:100:30:*]", "C", "N",
               "N", "N", "N", "N", "N", "Y"};
    bravo.arj_percent = 30;
    bravo.late_percent = 3;
    bravo.burst_percent = 5;
    bravo.burst_min = 70;
    bravo.burst_max = 130;
    bravo.skip_percent = 7;
    bravo.conferences = {{1, "Local Chat", 6, true}, {2, "Fidonet Sysop", 5, true},
                         {3, "Weather", 4, true},    {4, "Net Mail", 3, true},
                         {5, "Ads", 4, true},        {6, "Movies", 3, false},
                         {900, "Gateway", 2, false}};
    list.push_back(bravo);

    // A door with the traits other doors are known by: PCBoard's two-digit
    // year, NUL net tag and conference 0, ENiGMA's index names of four
    // digits in lower case and active byte 0xFF, Synchronet's conference
    // numbers above 999; the packet date as the stamp, settings typed by
    // hand (blanks around a number, "7 days"), a small limit, the
    // old-replies conference below 100, the disposal question answered by
    // the end of input.
    BbsProfile charlie;
    charlie.id = "CHARLIE";
    charlie.user = "SAM TESTER";
    charlie.settings = Values{" 10 ", "7", "2", "R", "7", "7 days", "", "77", "40",
                              "[1001:25:*:4][2001:*:5:*]", "P", "N", "N", "N", "N", "N", "N",
                              "P"};
    charlie.two_digit_year = true;
    charlie.lower_case_names = true;
    charlie.four_digit_indexes = true;
    charlie.active = '\xFF';
    charlie.net_tag = '\0';
    charlie.late_percent = 2;
    charlie.burst_percent = 6;
    charlie.burst_min = 45;
    charlie.burst_max = 90;
    charlie.skip_percent = 4;
    charlie.conferences = {{0, "Main Board", 3, true},  {1, "Main", 5, true},
                           {2, "Chatter", 4, true},
                           {1001, "DOVE-Net General", 5, true},
                           {1002, "DOVE-Net Sysops", 2, false},
                           {2001, "FidoNet Linux", 4, true}};
    list.push_back(charlie);
    return list;
  }();
  return profiles;
}

constexpr std::array<const char*, 14> kOtherNames = {
    "BOB WILSON",  "ALICE COOPER", "TOM BAKER",  "SUE MILLER",   "KAREN WHITE",
    "PAUL ANDERS", "LINDA MARTIN", "STEVE CLARK", "NANCY LEWIS", "FRANK WALKER",
    "DAVE HALL",   "CAROL YOUNG",  "GARY KING",  "DONNA WRIGHT"};

constexpr std::array<const char*, 12> kSubjects = {
    "Modem settings", "New BBS software", "Help with setup", "For sale: 486DX2",
    "Meeting Saturday", "Virus warning", "Offline readers", "Weekend plans",
    "Net mail routing", "Sound card IRQ", "Zip vs ARJ", "Door games"};

constexpr std::array<const char*, 24> kWords = {
    "the",  "modem", "board", "file",   "disk",   "message", "reply", "think",
    "know", "with",  "this",  "packet", "reader", "sysop",   "door",  "upload",
    "baud", "works", "fine",  "slow",   "again",  "today",   "night", "thanks"};

std::string UpperOf(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

// The user's name as doors and other readers write it: in capitals, in
// mixed case, with a blank in front.
std::string UserSpelling(SeededRandom& random, const std::string& user) {
  switch (random.Below(4)) {
    case 0: {
      std::string mixed = user;
      bool start = true;
      for (char& c : mixed) {
        if (!start && c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        start = c == ' ';
      }
      return mixed;
    }
    case 1: return " " + user;
    default: return user;
  }
}

// Someone else: another name, or one that only begins or ends like the
// user's (which must not count as the user).
std::string OtherName(SeededRandom& random, const std::string& user) {
  switch (random.Below(12)) {
    case 0: return user + "SON";
    case 1: return user.substr(0, user.size() - 1);
    default: return kOtherNames[random.Below(kOtherNames.size())];
  }
}

std::string Two(int value) {
  char text[8];
  std::snprintf(text, sizeof text, "%02d", value);
  return text;
}

std::string ClockText(int seconds) {
  return Two(seconds / 3600) + ":" + Two(seconds / 60 % 60) + ":" + Two(seconds % 60);
}

}  // namespace

const BbsProfile* FindProfile(const std::string& name) {
  for (const BbsProfile& profile : Profiles()) {
    if (profile.id == name) return &profile;
  }
  return nullptr;
}

std::string MessageTag(const std::string& id) { return "@SOAK " + id + "@"; }

Planner::Planner(const BbsProfile& profile, std::uint64_t seed, CivilDate first_day)
    : profile_(profile),
      random_(seed ^ FnvHash(profile.id)),
      day_(DaysFromCivil(first_day)) {
  for (const PlannedConference& c : profile.conferences) {
    listed_.push_back(c.listed);
    names_.push_back(c.name);
  }
}

DayPlan Planner::Next() {
  DayPlan plan;
  plan.date = CivilFromDays(day_);
  const int run_seconds = 12 * 3600 + static_cast<int>(random_.Below(12 * 3600));
  plan.run_clock = std::to_string(plan.date.year) + "-" + Two(plan.date.month) + "-" +
                   Two(plan.date.day) + " " + ClockText(run_seconds);

  // Conferences come and go (the first stays), and now and then one is
  // renamed by its BBS.
  for (std::size_t i = 1; i < listed_.size(); ++i) {
    if (random_.Below(40) == 0) listed_[i] = !listed_[i];
    if (random_.Below(250) == 0) {
      names_[i] = profile_.conferences[i].name + " (" + std::to_string(plan.date.month) + "/" +
                  std::to_string(plan.date.year % 100) + ")";
    }
  }

  const bool fetched = random_.Below(100) >= static_cast<std::uint32_t>(profile_.skip_percent);
  const bool yesterday = random_.Below(100) < 15;
  const int packet_seconds = yesterday ? 18 * 3600 + static_cast<int>(random_.Below(6 * 3600))
                                       : static_cast<int>(random_.Below(run_seconds));
  const CivilDate packet_day = CivilFromDays(day_ - (yesterday ? 1 : 0));
  const bool arj = random_.Below(100) < static_cast<std::uint32_t>(profile_.arj_percent);
  const bool quiet = random_.Below(50) == 0;
  const bool burst = random_.Below(100) < static_cast<std::uint32_t>(profile_.burst_percent);
  ++day_;

  std::vector<std::pair<std::uint16_t, int>> counts;
  for (std::size_t i = 0; i < listed_.size(); ++i) {
    if (!listed_[i]) continue;
    const PlannedConference& conference = profile_.conferences[i];
    plan.listed.emplace_back(conference.number, names_[i]);
    counts.emplace_back(conference.number,
                        quiet ? 0 : static_cast<int>(random_.Below(2 * conference.traffic + 1)));
  }
  if (burst && !counts.empty()) {
    auto& [number, count] = counts[random_.Below(static_cast<std::uint32_t>(counts.size()))];
    count = profile_.burst_min +
            static_cast<int>(random_.Below(profile_.burst_max - profile_.burst_min + 1));
  }

  // Messages in the order they reached the BBS: those written days ago
  // (late from the network) first, the conferences interleaved.
  struct Draft {
    std::uint16_t conference;
    int days_back;
    std::uint32_t order;
  };
  std::vector<Draft> drafts;
  for (const auto& [number, count] : counts) {
    for (int k = 0; k < count; ++k) {
      int back = 0;
      const std::uint32_t u = random_.Below(100);
      if (u < static_cast<std::uint32_t>(profile_.late_percent)) {
        back = 4 + static_cast<int>(random_.Below(27));
      } else if (u < 30) {
        back = 1 + static_cast<int>(random_.Below(3));
      }
      drafts.push_back({number, back, static_cast<std::uint32_t>(random_.Next())});
    }
  }
  std::sort(drafts.begin(), drafts.end(), [](const Draft& a, const Draft& b) {
    return a.days_back != b.days_back ? a.days_back > b.days_back : a.order < b.order;
  });
  if (!fetched) return plan;

  plan.fetched = true;
  plan.arj = arj;
  plan.packet_date = profile_.two_digit_year ? ShortDateText(packet_day) : DateText(packet_day);
  plan.packet_time = ClockText(packet_seconds);
  for (const Draft& d : drafts) plan.messages.push_back(DrawMessage(d.conference, packet_day, d.days_back));
  return plan;
}

PlannedMessage Planner::DrawMessage(std::uint16_t conference, const CivilDate& packet_day,
                                    int days_back) {
  PlannedMessage m;
  char id[16];
  std::snprintf(id, sizeof id, "%c%06lld", profile_.id[0],
                static_cast<long long>(next_message_));
  m.id = id;
  MessageSpec& s = m.shape;
  s.conference = conference;
  s.msg_number = std::to_string(next_message_++);
  const std::uint32_t who = random_.Below(100);
  const bool to_user = who < 10 || who >= 97;
  const bool from_user = who >= 90;  // 97 and above: to and from the user
  s.to = to_user ? UserSpelling(random_, profile_.user)
                 : random_.Below(3) == 0 ? std::string("ALL") : OtherName(random_, profile_.user);
  s.from = from_user ? UserSpelling(random_, profile_.user) : OtherName(random_, profile_.user);
  s.subject = kSubjects[random_.Below(kSubjects.size())];
  if (random_.Below(3) == 0) s.subject = "Re: " + s.subject;
  const CivilDate written = CivilFromDays(DaysFromCivil(packet_day) - days_back);
  s.date = ShortDateText(written);
  s.time = Two(static_cast<int>(random_.Below(24))) + ":" + Two(static_cast<int>(random_.Below(60)));
  s.ref_number = random_.Below(4) == 0 ? std::to_string(random_.Below(static_cast<std::uint32_t>(next_message_))) : "";
  s.logical_number = static_cast<std::uint16_t>(random_.Below(60000));
  s.active = profile_.active;
  s.net_tag = profile_.net_tag;

  const int blocks = random_.Below(25) == 0 ? 10 + static_cast<int>(random_.Below(21))
                                            : 1 + static_cast<int>(random_.Below(5));
  std::vector<std::string> lines = {MessageTag(m.id), "To " + UpperOf(s.to) + ","};
  std::size_t size = lines[0].size() + lines[1].size() + 2;
  const std::size_t target = static_cast<std::size_t>(blocks) * kBlockSize - 40;
  while (size < target) {
    std::string line;
    while (line.size() < 60) {
      line += kWords[random_.Below(kWords.size())];
      line += ' ';
    }
    size += line.size() + 1;
    lines.push_back(std::move(line));
  }
  s.body = QwkText(lines);
  return m;
}

PacketBuilder BuildPacket(const BbsProfile& profile, const DayPlan& plan) {
  PacketBuilder packet;
  packet.BbsName(profile.id + " BBS")
      .BbsId(profile.id)
      .PacketDate(plan.packet_date + "," + plan.packet_time)
      .UserName(profile.user);
  for (const auto& [number, name] : plan.listed) packet.Conference(number, name);
  for (const PlannedMessage& m : plan.messages) packet.Message(m.shape);
  if (profile.lower_case_names) packet.LowerCaseNames();
  if (profile.four_digit_indexes) {
    packet.WithoutIndexes();
    std::vector<std::uint16_t> indexed;
    for (const PlannedMessage& m : plan.messages) {
      if (std::find(indexed.begin(), indexed.end(), m.shape.conference) != indexed.end()) continue;
      indexed.push_back(m.shape.conference);
      char name[16];
      std::snprintf(name, sizeof name, profile.lower_case_names ? "%04u.ndx" : "%04u.NDX",
                    static_cast<unsigned>(m.shape.conference));
      packet.File(name, packet.Ndx(m.shape.conference));
    }
    const std::string personal = packet.PersonalNdx();
    if (!personal.empty()) packet.File(profile.lower_case_names ? "personal.ndx" : "PERSONAL.NDX", personal);
  }
  return packet;
}

}  // namespace tarnway::soak
