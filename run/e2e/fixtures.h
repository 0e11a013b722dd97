// Packets and settings that the end-to-end tests share: the BBS "DEMO" and
// its user JOHN SMITH.
#pragma once

#include <cstdint>
#include <string>

#include "common/dates.h"
#include "config/arc_config.h"
#include "config/bbs_settings.h"
#include "msgbase/testing/packet_builder.h"
#include "platform/testing/fake_clock.h"

namespace tarnway::e2e {

inline constexpr const char* kBbs = "DEMO";
inline constexpr const char* kUser = "JOHN SMITH";

// A packet of the day `date` (MM-DD-YYYY), its subjects tagged with `tag`:
//   001.NDX  "<tag> news"      ALL <- SOMEONE
//            "<tag> for you"   JOHN SMITH <- SOMEONE
//   002.NDX  "<tag> by you"    ALL <- JOHN SMITH
// with a bulletin BLT-<tag> and CONTROL.DAT naming the welcome, news and
// goodbye files WELCOME, NEWS and GOODBYE (NEWS is carried). The bulletin and
// the news file are stamped with noon of the packet's day.
inline PacketBuilder DayPacket(const std::string& date, const std::string& tag) {
  const std::string short_date = date.substr(0, 6) + date.substr(8, 2);
  const std::uint32_t noon = PackStamp(DateTime{std::stoi(date.substr(6, 4)),
                                                std::stoi(date.substr(0, 2)),
                                                std::stoi(date.substr(3, 2)), 12, 0, 0});
  PacketBuilder p;
  p.BbsName("Demo BBS")
      .BbsId(kBbs)
      .UserName(kUser)
      .PacketDate(date + ",21:30:45")
      .Conference(1, "General")
      .Conference(2, "Chat")
      .WelcomeNewsGoodbye("WELCOME", "NEWS", "GOODBYE")
      .Message({.conference = 1, .to = "ALL", .from = "SOMEONE", .subject = tag + " news",
                .date = short_date, .body = "Text of " + tag + " news"})
      .Message({.conference = 1, .to = kUser, .from = "SOMEONE", .subject = tag + " for you",
                .date = short_date, .body = "Text for you"})
      .Message({.conference = 2, .to = "ALL", .from = kUser, .subject = tag + " by you",
                .date = short_date, .body = "Text by you"})
      .File("BLT-" + tag, "Bulletin of " + tag + "\r\n", noon)
      .File("NEWS", "News of " + tag + "\r\n", noon);
  return p;
}

// Noon of `date` (MM-DD-YYYY) as the clock of a whole run takes it
// ("YYYY-MM-DD 12:00:00").
inline std::string NoonOf(const std::string& date) {
  return date.substr(6, 4) + "-" + date.substr(0, 2) + "-" + date.substr(3, 2) + " 12:00:00";
}

// Settings that ask nothing, keep and mark the packet, and repack every
// `interval` days counted from `last_repack` (MM-DD-YYYY).
inline BbsSettings QuietSettings(const std::string& last_repack, int interval = 7) {
  FakeClock clock;
  BbsSettings s = DefaultBbsSettings(clock);
  s.PurgeBulletinDays = 30;
  s.PurgeNewsDays = 30;
  s.RepackIntervalDays = interval;
  s.LastRepackDate = last_repack;
  s.LastRepackDay = DayNumber(last_repack);
  s.PromptImport = 'N';
  s.PromptRepack = 'N';
  s.PromptDeleteNews = 'N';
  s.PromptDeleteBulletins = 'N';
  s.DeletePacket = 'N';
  return s;
}

// The settings of a base that rolls over days: QuietSettings from 03-05-2026,
// bulletins aged after 5 days, the packet deleted once imported, and
// conference 002 keeping one message (the others the default 200).
inline BbsSettings RollingSettings() {
  BbsSettings s = QuietSettings("03-05-2026", 7);
  s.PurgeBulletinDays = 5;
  s.DeletePacket = 'Y';
  s.ExtraConfRules = "[002:1:*:*]";
  return s;
}

}  // namespace tarnway::e2e
