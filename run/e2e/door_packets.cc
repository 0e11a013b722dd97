/*
 * Builds test packets in the style of three kinds of door, for runs that import several days into
 * one base. Each builder starts with the packet's identity and conference list, then adds messages
 * whose subjects begin with the caller's tag. Where a packet carries side files keyed by offset,
 * their text is put together after the messages, because each key comes from the block at which a
 * message landed. Dates come in as MM-DD-YYYY and are cut to eight characters for the message
 * headers.
 */
#include "run/e2e/door_packets.h"

#include <cstdio>
#include <vector>

#include "run/e2e/fixtures.h"

namespace tarnway::e2e {

namespace {

// MM-DD-YY of a date MM-DD-YYYY.
std::string ShortDate(const std::string& date) { return date.substr(0, 6) + date.substr(8, 2); }

// "[hex offset]" of the header at `block`, as HEADERS.DAT and VOTING.DAT key
// their sections.
std::string Section(std::int32_t block) {
  // Blocks count from 1 and are 128 bytes long, so block 2 gives (2 - 1) * 128 = 128 and the key
  // "[80]". The digits are lower-case hex without padding.
  char key[32];
  std::snprintf(key, sizeof key, "[%x]", static_cast<unsigned>((block - 1) * 128));
  return key;
}

}  // namespace

PacketBuilder PcboardPacket(const std::string& date, const std::string& tag) {
  PacketBuilder p;
  // "04-08-2024" becomes "04-08-24", used here for the packet's own date too; the other two
  // builders pass the full year there.
  const std::string day = ShortDate(date);
  p.BbsName("PCBoard Test BBS")
      .BbsId("PCB")
      .UserName(kUser)
      .PacketDate(day + ",10:43:07")
      .Conference(0, "Main Board")
      .Conference(1, "General")
      .WelcomeNewsGoodbye("", "", "")
      .LowerCaseNames();
  const auto message = [&](std::uint16_t conference, const char* to, const char* from,
                           const std::string& what) {
    // Tag "P1" and what "main" give the subject "P1 main" and the body "Text of P1 main"; tests
    // find messages by such subjects.
    p.Message({.conference = conference, .to = to, .from = from, .subject = tag + " " + what,
               .date = day, .time = "10:40", .body = "Text of " + tag + " " + what,
               .net_tag = '\0'});
  };
  message(0, "ALL", "SYSOP", "main");
  message(0, kUser, "SYSOP", "for you");
  message(1, "ALL", "SOMEONE", "general");
  // Sent by the user, so the test expects it in 5000.NDX, the replies conference.
  message(1, "ALL", kUser, "by you");
  return p;
}

std::string EnigmaBody(const std::string& tag) {
  // The test compares these lines byte for byte with the stored text, so the message must use this
  // same function for its body.
  return QwkText({"To: John Smith", "From: Someone Else", "Subject: " + tag +
                      " a subject longer than a header holds",
                  "@MSGID: 1234:5678/9 " + tag, "@TZ: -0500", "", "Text of " + tag});
}

PacketBuilder EnigmaPacket(const std::string& date, const std::string& tag) {
  PacketBuilder p;
  const std::string day = ShortDate(date);
  p.BbsName("ENiGMA 1/2 BBS")
      .BbsId("ENIGMA")
      .UserName(kUser)
      .PacketDate(date + ",08:15:00")
      .Conference(1, "General")
      .Conference(1234, "Retro")
      .IndexNames([](std::uint16_t conference) {
        char name[16];
        // Pads to at least four digits: 1 gives "0001.ndx", 1234 gives "1234.ndx".
        std::snprintf(name, sizeof name, "%04u.ndx", static_cast<unsigned>(conference));
        return std::string(name);
      })
      .LowerCaseNames();
  p.Message({.conference = 1, .to = kUser, .from = "SOMEONE ELSE", .subject = tag + " for you",
             .date = day, .body = EnigmaBody(tag), .active = '\xFF'});
  p.Message({.conference = 1234, .to = "ALL", .from = "SOMEONE", .subject = tag + " retro",
             .date = day, .body = "Text of " + tag + " retro", .active = '\xFF'});
  // headers.dat names the area by its tag, not its number.
  std::string headers;
  // Paired with the messages by position, so a further message needs a further entry here.
  const char* tags[] = {"fsx_gen", "fsx_retro"};
  for (std::size_t i = 0; i < p.messages().size(); ++i) {
    headers += Section(p.BlockOf(i)) + "\r\nConference: " + tags[i] + "\r\nSubject: " +
               p.messages()[i].subject + " in full\r\n";
  }
  p.File("headers.dat", headers);
  return p;
}

PacketBuilder SynchronetPacket(const std::string& date, const std::string& tag) {
  PacketBuilder p;
  const std::string day = ShortDate(date);
  p.BbsName("Synchronet Test BBS")
      .BbsId("SYNC")
      .UserName(kUser)
      .PacketDate(date + ",23:59:59")
      .Conference(0, "E-mail")
      .Conference(1001, "Main General")
      .Conference(1002, "Main Chat")
      .Conference(2001, "Net Talk")
      .Conference(65535, "The last");
  p.Message({.conference = 0, .to = kUser, .from = "SYSOP", .subject = tag + " e-mail",
             .date = day});
  // The poll has to stay message 1 and the vote message 2, counted from 0, since VOTING.DAT below
  // looks up their blocks by those positions.
  p.Message({.conference = 1001, .to = "ALL", .from = "SOMEONE", .subject = tag + " poll",
             .date = day, .body = "Which is best?"});
  // A vote on the poll: status V, one block, listed by no index.
  p.Message({.conference = 1001, .to = "ALL", .from = "VOTER", .subject = tag + " vote",
             .date = day, .text_blocks = MessageSpec::kNoText, .status = 'V', .indexed = false});
  p.Message({.conference = 1002, .to = "ALL", .from = kUser, .subject = tag + " by you",
             .date = day});
  p.Message({.conference = 2001, .to = "ALL", .from = "SOMEONE", .subject = tag + " net",
             .date = day});
  p.Message({.conference = 65535, .to = "ALL", .from = "SOMEONE", .subject = tag + " last",
             .date = day});
  std::string headers;
  // The vote gets a section too: six per packet, of which the test expects five to reach the base,
  // ten after two days.
  for (std::size_t i = 0; i < p.messages().size(); ++i) {
    headers += Section(p.BlockOf(i)) + "\r\nSubject: " + p.messages()[i].subject +
               " in full\r\n";
  }
  p.File("HEADERS.DAT", headers);
  // Shared by the poll, vote and close sections, whose RE: lines must match the poll's key.
  const std::string poll_id = "<" + tag + ".poll@sync>";
  p.File("VOTING.DAT", Section(p.BlockOf(1)) + "\r\nType: poll\r\n" + Section(p.BlockOf(2)) +
                           "\r\n\r\n[poll:" + poll_id + "]\r\nSubject: " + tag +
                           " poll\r\nComment: Which is best?\r\n[vote:<" + tag +
                           ".vote@sync>]\r\nRE: " + poll_id + "\r\nVotes: 0x1\r\n[close:<" +
                           tag + ".close@sync>]\r\nRE: " + poll_id + "\r\n");
  return p;
}

}  // namespace tarnway::e2e
