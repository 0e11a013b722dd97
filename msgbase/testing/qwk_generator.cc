/*
 * Turns a seed and a set of options into the files of a packet or of a stored base. The options
 * are checked first and reduced to a day number and a time of day. Two random sequences run side
 * by side, one for the message sizes and one for nearly everything else, so the sizes can be drawn
 * ahead on their own. A packet's messages are drawn once to find where each conference's draws
 * begin, then drawn again in placement order; a base is drawn in one pass, day by day. A running
 * block number ties each message to its index records. A draw added or moved changes what follows
 * it.
 */
#include "msgbase/testing/qwk_generator.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "common/dates.h"
#include "common/text.h"
#include "msgbase/testing/packet_builder.h"
#include "msgbase/testing/seeded_random.h"

namespace tarnway {

namespace {

// Text blocks of one message, 1 to 40, most messages short: 1 + 40 u^7 has
// a mean of about 6 text blocks. Fixed-point, so that every compiler draws
// the same sizes.
int DrawTextBlocks(SeededRandom& sizes) {
  // The upper 32 bits stand for a fraction u of 2^32, so the product of two such values still fits
  // in 64 bits.
  const std::uint64_t u = sizes.Next() >> 32;
  std::uint64_t p = u;
  // Six further factors make u^7. For u = 2^31, one half, p ends at 2^25, and 40 * 2^25 / 2^32
  // rounds down to 0: a message of one text block.
  for (int i = 0; i < 6; ++i) p = (p * u) >> 32;
  return std::min(40, 1 + static_cast<int>((40 * p) >> 32));
}

// Senders, receivers and uploaders are picked from here. Reordering the entries changes the output
// of every seed, as it does for the other word tables.
constexpr std::array<std::string_view, 24> kNames = {
    "MARY JONES",     "BOB WILSON",    "ALICE COOPER",  "TOM BAKER",     "SUE MILLER",
    "JIM HENDERSON",  "KAREN WHITE",   "PAUL ANDERSON", "LINDA MARTIN",  "STEVE CLARK",
    "NANCY LEWIS",    "FRANK WALKER",  "DAVE HALL",     "CAROL YOUNG",   "GARY KING",
    "DONNA WRIGHT",   "RON SCOTT",     "LISA GREEN",    "KEN ADAMS",     "BETTY NELSON",
    "JERRY CARTER",   "HELEN MITCHELL", "LARRY PEREZ",  "RUTH ROBERTS"};

// Serves message subjects, and also the descriptions and extra lines in the new-files listing.
constexpr std::array<std::string_view, 20> kSubjects = {
    "Modem settings",   "New BBS software", "Help with QEMM",     "For sale: 386DX",
    "Meeting Saturday", "Virus warning",    "Best offline reader", "Turbo Pascal 7",
    "Fidonet echo",     "Sound card IRQ",   "Printer problems",   "Welcome aboard",
    "Doom levels",      "Hard disk crash",  "Zip vs ARJ",         "Door games",
    "14.4 or 28.8?",    "OS/2 Warp",        "Net mail routing",   "Weekend plans"};

constexpr std::array<std::string_view, 12> kConferenceNames = {
    "Main Board", "General",  "Programming", "Hardware", "For Sale", "Games",
    "Modems",     "Sysops",   "Fidonet",     "Internet", "Music",    "Science"};

// The longest word has 7 letters, which bounds the line lengths in MakeBody and Prose.
constexpr std::array<std::string_view, 48> kWords = {
    "the",    "a",      "modem",   "board",   "file",   "disk",    "message", "reply",
    "I",      "you",    "think",   "know",    "have",   "with",    "this",    "that",
    "and",    "or",     "but",     "not",     "it",     "is",      "was",     "will",
    "packet", "reader", "sysop",   "door",    "upload", "baud",    "config",  "memory",
    "driver", "works",  "fine",    "slow",    "fast",   "again",   "today",   "night",
    "call",   "node",   "echo",    "thanks",  "for",    "your",    "help",    "soon"};

// No entry is longer than 6 letters, so two digits can follow and the name still fits the eight
// characters before a DOS extension.
constexpr std::array<std::string_view, 24> kFileWords = {
    "QWKRDR", "ARJ",    "PKZIP",  "TERM",   "DOOM",   "EDITOR", "UTILS",  "FONTS",
    "MODEM",  "VIRSCN", "BBSLST", "NODLST", "GAMES",  "PASCAL", "CLIB",   "SOUND",
    "GIFVU",  "DESQVW", "MOUSE",  "TSRS",   "BACKUP", "CHESS",  "TETRIS", "SHELL"};

// Days since 1970-01-01 of a civil date, and back.
std::int64_t DaysFromCivil(int y, int m, int d) {
  // Years are counted from March, so January and February belong to the year before and a leap day
  // falls at the year's end.
  y -= m <= 2;
  // Division truncates toward zero, so negative years are shifted first to round down to the right
  // 400-year era.
  const int era = (y >= 0 ? y : y - 399) / 400;
  const int yoe = y - era * 400;
  // Days since March 1: (153 * months + 2) / 5 gives the days in the whole months before, for
  // instance 31 for April, one month after March.
  const int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // An era has 146097 days, and 719468 days lie between March 1 of year 0 and 1970-01-01. That
  // date itself gives 4 * 146097 + 135080 - 719468 = 0.
  return static_cast<std::int64_t>(era) * 146097 + doe - 719468;
}

// Reverses DaysFromCivil by the same March-based count. Only the day, month and year are set;
// StampOf adds the time of day.
DateTime CivilFromDays(std::int64_t z) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<int>(z - era * 146097);
  // Takes the leap days out of the day of the era before dividing by 365, so that the last day of
  // a leap year doesn't spill into the next year.
  const int yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int mp = (5 * doy + 2) / 153;
  DateTime t;
  t.day = doy - (153 * mp + 2) / 5 + 1;
  t.month = mp < 10 ? mp + 3 : mp - 9;
  t.year = static_cast<int>(yoe + era * 400) + (t.month <= 2);
  return t;
}

// Accepts digits only, no sign or space, and leaves *value alone on failure. The length isn't
// limited here: callers pass at most four digits, which can't overflow an int.
bool ParseNumber(std::string_view text, int* value) {
  if (text.empty()) return false;
  int v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
  }
  *value = v;
  return true;
}

// "MM-DD-YYYY" and "HH:MM:SS" into days since 1970 and a time of day.
bool ParseWhen(const GenOptions& o, std::int64_t* day, DateTime* time) {
  int m = 0, d = 0, y = 0;
  // The length is tested first because the indexing and substr calls after it rely on ten
  // characters being there.
  if (o.date.size() != 10 || o.date[2] != '-' || o.date[5] != '-' ||
      !ParseNumber(o.date.substr(0, 2), &m) || !ParseNumber(o.date.substr(3, 2), &d) ||
      !ParseNumber(o.date.substr(6, 4), &y) || m < 1 || m > 12 || d < 1 || d > 31) {
    return false;
  }
  // *time is filled field by field, so it may be partly set when this fails; *day is set only once
  // both texts have parsed.
  if (o.time.size() != 8 || o.time[2] != ':' || o.time[5] != ':' ||
      !ParseNumber(o.time.substr(0, 2), &time->hour) ||
      !ParseNumber(o.time.substr(3, 2), &time->minute) ||
      !ParseNumber(o.time.substr(6, 2), &time->second)) {
    return false;
  }
  *day = DaysFromCivil(y, m, d);
  return true;
}

std::string TwoDigits(int v) {
  char text[8];
  std::snprintf(text, sizeof text, "%02d", v % 100);
  return text;
}

// MM-DD-YY (header dates) or MM-DD-YYYY.
std::string DayText(std::int64_t day, bool century) {
  // The year is built from two-digit halves: 1994 gives "94", with "19" put before it when the
  // century is wanted.
  const DateTime t = CivilFromDays(day);
  std::string text = TwoDigits(t.month) + "-" + TwoDigits(t.day) + "-";
  if (century) text += TwoDigits(t.year / 100);
  return text + TwoDigits(t.year);
}

std::uint32_t StampOf(std::int64_t day, const DateTime& time) {
  DateTime t = CivilFromDays(day);
  t.hour = time.hour;
  t.minute = time.minute;
  t.second = time.second;
  return PackStamp(t);
}

// Message text of exactly `blocks` blocks: lines of words joined by the QWK
// line separator and a sign-off line, ending somewhere inside the last block.
std::string MakeBody(SeededRandom& rng, int blocks, std::string_view from) {
  const std::size_t capacity = static_cast<std::size_t>(blocks) * kBlockSize;
  // Cuts at most kBlockSize - 33 bytes off the capacity. The words may stop up to 8 bytes short of
  // their room as well, and the text still ends in the last block. Even a single block keeps 33
  // bytes, enough for the longest sign-off.
  const std::size_t length = capacity - rng.Below(kBlockSize - 32);
  std::string signoff = "--- ";
  signoff += from.substr(0, 25);
  signoff += kQwkLineEnd;
  const std::size_t room = length - signoff.size();  // the sign-off takes at most 30
  std::string body;
  body.reserve(capacity);
  std::string line;
  while (true) {
    line.clear();
    // A line stops growing once it reaches 40 to 71 characters, so with a space and a 7-letter
    // word added last it has at most 78.
    const std::size_t width = 40 + rng.Below(32);
    bool full = false;
    while (line.size() < width) {
      const std::string_view word = rng.Pick(kWords);
      // The 2 counts the space before the word and the separator after the line. When the word
      // doesn't fit, the line so far is still kept and the body ends there.
      if (body.size() + line.size() + word.size() + 2 > room) {
        full = true;
        break;
      }
      if (!line.empty()) line += ' ';
      line += word;
    }
    // The line is empty when not even its first word fitted; adding it would put a blank line
    // before the sign-off.
    if (!line.empty()) {
      body += line;
      body += kQwkLineEnd;
    }
    if (full) break;
  }
  return body + signoff;
}

// One generated message, not yet placed.
struct Draw {
  // The message, with flags that tell the writers which extra indexes should list its block.
  MessageSpec message;
  bool to_user = false;
  bool from_user = false;
};

// Fills in everything but the logical number, which NextMessage sets for packets. The number of
// draws taken from rng depends on the size and the words picked, so a message can't be skipped
// without making it.
Draw MakeMessage(SeededRandom& rng, SeededRandom& sizes, const GenOptions& o, std::uint16_t conference,
                 std::int64_t day, const DateTime& time, std::uint32_t number) {
  Draw d;
  MessageSpec& m = d.message;
  m.conference = conference;
  // Of 1000 rolls, 0 to 49 are to the user, 50 to 79 from him and 80 to 85 both, so about 5.6% go
  // to him and 3.6% come from him.
  const std::uint32_t roll = rng.Below(1000);
  d.to_user = roll < 50 || (roll >= 80 && roll < 86);
  d.from_user = roll >= 50 && roll < 86;
  std::string writer(rng.Pick(kNames));
  std::string reader(rng.Pick(kNames));
  if (reader == writer) reader = "SYSOP";
  if (rng.Below(4) == 0) reader = "ALL";
  m.to = d.to_user ? o.user : reader;
  m.from = d.from_user ? o.user : writer;
  // A user whose name is among (or part of) the others' names gets their
  // messages as well: the flags follow the headers, as the tool reads them.
  d.to_user = NamesUser(m.to, o.user);
  d.from_user = NamesUser(m.from, o.user);
  m.subject = std::string(rng.Pick(kSubjects));
  // The reference lies 1 to 10 below the message's own number, and number > 10 keeps it at 1 or
  // more: 11 - 1 - 9 = 1. Numbers have gaps, so it need not name a message that exists.
  if (rng.Below(2) == 0 && number > 10) {
    m.subject = "Re: " + m.subject;
    m.ref_number = std::to_string(number - 1 - rng.Below(10));
  }
  m.date = DayText(day, false);
  m.time = TwoDigits(time.hour) + ":" + TwoDigits(time.minute);
  m.msg_number = std::to_string(number);
  m.status = d.to_user && rng.Below(5) == 0 ? '*' : ' ';
  // The size comes from its own sequence, one draw per message, which lets WriteBase count blocks
  // ahead without making any text.
  m.text_blocks = DrawTextBlocks(sizes);
  m.body = MakeBody(rng, m.text_blocks, m.from);
  return d;
}

// A file written in large pieces, whatever the size of each piece given.
class BufferedOutput {
 public:
  // A constructor can't return a status, so a failed open is kept in status_: later writes are
  // then ignored and Close reports it.
  BufferedOutput(FileSystem& fs, std::string path) : fs_(fs), path_(std::move(path)) {
    status_ = fs_.Open(path_, OpenMode::kCreate, &file_);
    buffer_.reserve(kSize);
  }
  void Write(std::string_view bytes) {
    if (status_ != kOk) return;
    buffer_ += bytes;
    // The buffer is flushed whole once it reaches kSize, so it can exceed that size by the last
    // piece given.
    if (buffer_.size() >= kSize) Flush();
  }
  // Must be called to get the last bytes written and to learn of any earlier error. The file is
  // closed even after a failed write, and the first error is the one returned.
  Status Close(std::uint32_t stamp = 0) {
    if (status_ == kOk) Flush();
    if (file_) {
      const Status closed = file_->Close();
      if (status_ == kOk) status_ = closed;
    }
    // The stamp is set after closing, so that no later write can change the file's time; 0 leaves
    // the time as it is.
    if (status_ == kOk && stamp != 0) status_ = fs_.SetStamp(path_, stamp);
    return status_;
  }

 private:
  static constexpr std::size_t kSize = 1 << 20;
  // Called only while status_ is kOk, so it can't overwrite an earlier error.
  void Flush() {
    if (!buffer_.empty()) status_ = file_->Write(buffer_.data(), buffer_.size());
    buffer_.clear();
  }

  FileSystem& fs_;
  std::string path_;
  std::unique_ptr<tarnway::File> file_;
  std::string buffer_;
  Status status_ = kOk;
};

std::string TextFile(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

std::string BbsTitle(const GenOptions& o) { return o.bbs + " BBS"; }

// Lines of a text file: a title, then a few sentences.
std::string Prose(SeededRandom& rng, const std::string& title, int lines) {
  std::vector<std::string> text = {title, ""};
  for (int i = 0; i < lines; ++i) {
    std::string line;
    // Words are added until the line has 60 characters, which gives lines of 60 to 67.
    while (line.size() < 60) {
      if (!line.empty()) line += ' ';
      line += rng.Pick(kWords);
    }
    text.push_back(line);
  }
  return TextFile(text);
}

Status WriteNewFiles(FileSystem& fs, const std::string& dir, SeededRandom& rng, const GenOptions& o,
                     std::int64_t today, const DateTime& time) {
  // Returning here creates no file. Both writers make this listing last, so the number of entries
  // asked for can't alter any other file.
  if (o.newfiles <= 0) return kOk;
  BufferedOutput out(fs, dir + "NEWFILES.DAT");
  std::vector<std::string> heading = {
      "New files on " + BbsTitle(o) + " since " + DayText(today - 21, true),
      std::string(72, '='),
      ""};
  out.Write(TextFile(heading));
  std::vector<std::string> used;
  for (int i = 0; i < o.newfiles; ++i) {
    std::string name;
    // Tries up to 20 names to find a new one; if all are taken, the last is used again. The tables
    // allow 24 * 100 * 2 = 4800 different names.
    for (int attempt = 0; attempt < 20; ++attempt) {
      // One draw per statement: the order of operands is not fixed.
      name = rng.Pick(kFileWords);
      name += TwoDigits(static_cast<int>(rng.Below(100)));
      name += rng.Below(4) == 0 ? ".ARJ" : ".ZIP";
      if (std::find(used.begin(), used.end(), name) == used.end()) break;
    }
    // The cap bounds the linear search when very many entries are asked for; names past it aren't
    // remembered and may come up again.
    if (used.size() < 4000) used.push_back(name);
    // At most 20 days back, so every entry is later than the "since" date in the heading.
    const std::int64_t day = today - rng.Below(21);
    std::string description(rng.Pick(kSubjects));
    std::vector<std::string> lines = {
        NewFilesEntry(name, 1000 + rng.Below(900000), DayText(day, false), description)};
    if (rng.Below(3) == 0) {
      const std::string_view about = rng.Pick(kSubjects);
      const std::string_view uploader = rng.Pick(kNames);
      lines.push_back(std::string(33, ' ') + "| " + std::string(about) + ", uploaded by " +
                      std::string(uploader));
    }
    if (rng.Below(8) == 0) lines.push_back("");
    out.Write(TextFile(lines));
  }
  return out.Close(StampOf(today, time));
}

Status WriteBulletins(FileSystem& fs, const std::string& dir, SeededRandom& rng, const GenOptions& o,
                      std::int64_t today, const DateTime& time) {
  for (int i = 1; i <= o.bulletins; ++i) {
    const std::string name = "BLT-0." + std::to_string(i);
    // Drawn in a statement of its own, ahead of the words Prose draws, so the order of the draws
    // is fixed.
    const int lines = 5 + static_cast<int>(rng.Below(20));
    const std::string text = Prose(rng, BbsTitle(o) + " bulletin " + std::to_string(i), lines);
    const std::int64_t day = today - rng.Below(3);
    if (Status s = WriteWholeFile(fs, dir + name, text, StampOf(day, time)); s != kOk) return s;
  }
  return kOk;
}

// CONTROL.DAT as the BBS writes it, or, with the old-replies key, as the tool
// leaves it with O_REPLIES first.
std::string ControlText(const GenOptions& o, std::int64_t messages, bool with_old_replies) {
  PacketBuilder p;
  p.BbsName(BbsTitle(o)).BbsId(o.bbs).UserName(o.user).PacketDate(o.date + "," + o.time);
  p.ControlLine(2, "Springfield, USA").ControlLine(4, "The Sysop");
  p.ControlLine(10, std::to_string(messages));
  // This conference goes in before the numbered ones so that it heads the list; the key is both
  // its number here and the name of its index file in WriteBase.
  if (with_old_replies) p.Conference(static_cast<std::uint16_t>(TextToInt(o.old_replies)), "O_REPLIES");
  for (int c = 1; c <= o.conferences; ++c) {
    // Names repeat after twelve: conference 13 takes index 12 % 12 = 0, "Main Board" again.
    p.Conference(static_cast<std::uint16_t>(c),
                 std::string(kConferenceNames[static_cast<std::size_t>(c - 1) % kConferenceNames.size()]));
  }
  return p.ControlDat();
}

// Shared by GenOptionsValid and both writers, so they accept the same options. At least one
// conference and one day are needed, since both are used as divisors or draw bounds later. Counts
// of bulletins and new files aren't tested: zero or less means none.
bool Usable(const GenOptions& o, std::int64_t* today, DateTime* time) {
  return o.conferences >= 1 && o.conferences <= 9999 && o.messages >= 0 && o.megabytes >= 0 &&
         o.days >= 1 && ParseWhen(o, today, time);
}

// Conference of each of n messages: weights drawn once per conference.
std::vector<std::int64_t> SpreadOverConferences(SeededRandom& rng, std::int64_t n, int conferences) {
  std::vector<std::uint32_t> weights;
  std::uint32_t total = 0;
  for (int c = 0; c < conferences; ++c) {
    // A weight is at least 1, so every conference can receive messages and the total is never 0.
    weights.push_back(1 + rng.Below(10));
    total += weights.back();
  }
  std::vector<std::int64_t> counts(static_cast<std::size_t>(conferences), 0);
  for (std::int64_t i = 0; i < n; ++i) {
    // r is below the total, so the walk stops inside the list. With weights 3, 5, 2 and r = 6, the
    // first takes 3 off and the remaining 3 is below 5: the second conference.
    std::uint32_t r = rng.Below(total);
    std::size_t c = 0;
    while (r >= weights[c]) r -= weights[c++];
    ++counts[c];
  }
  return counts;
}

// The draws of one conference's messages in a packet: the two sequences as
// they stood when its first message was drawn, so that its messages come out
// the same whichever order the conferences' messages are placed in.
struct ConferenceDraws {
  // Copying this struct copies the state of both sequences, and that copy is what allows the
  // messages to be drawn again.
  SeededRandom rng;
  SeededRandom sizes;
  std::uint16_t conference = 0;
  std::uint32_t logical = 0;  // the number of its last message in draw order
  std::uint32_t number = 0;   // the BBS's number of its last message
  bool started = false;
};

Draw NextMessage(ConferenceDraws& c, const GenOptions& o, std::int64_t today) {
  // The starting number is drawn with the first message, so it's part of what is replayed, and a
  // conference without messages draws nothing.
  if (!c.started) {
    c.number = 1000 + c.rng.Below(5000);
    c.started = true;
  }
  DateTime at;
  at.hour = static_cast<int>(c.rng.Below(24));
  at.minute = static_cast<int>(c.rng.Below(60));
  // A step of 1 to 3 keeps the numbers rising within a conference, with gaps.
  c.number += 1 + c.rng.Below(3);
  const std::int64_t day = today - c.rng.Below(4);
  Draw d = MakeMessage(c.rng, c.sizes, o, c.conference, day, at, c.number);
  d.message.logical_number = static_cast<std::uint16_t>(++c.logical);
  return d;
}

// The draws of every conference, conference after conference from the two
// sequences, which are left where the last message leaves them. Messages are
// drawn here only to move the sequences on.
std::vector<ConferenceDraws> DrawConferences(SeededRandom& rng, SeededRandom& sizes,
                                             const std::vector<std::int64_t>& counts,
                                             const GenOptions& o, std::int64_t today) {
  std::vector<ConferenceDraws> draws;
  ConferenceDraws walk{rng, sizes};
  std::uint32_t logical = 0;
  for (std::size_t c = 0; c < counts.size(); ++c) {
    walk.conference = static_cast<std::uint16_t>(c + 1);
    walk.logical = logical;
    walk.started = false;
    // The copy must be taken before the loop below moves walk on; otherwise the replay would start
    // after this conference's messages.
    draws.push_back(walk);
    for (std::int64_t i = 0; i < counts[c]; ++i) (void)NextMessage(walk, o, today);
    logical = walk.logical;
  }
  // Handing the end states back lets the texts and bulletins that follow draw the same values
  // whatever the layout.
  rng = walk.rng;
  sizes = walk.sizes;
  return draws;
}

// The conference (from 0) of each message in MESSAGES.DAT order.
std::vector<std::size_t> PlacementOrder(const GenOptions& o, const std::vector<std::int64_t>& counts) {
  std::vector<std::size_t> order;
  // Grouped and reverse place the messages alike; WritePacket turns only the index records round
  // for reverse.
  if (o.layout != PacketLayout::kInterleaved) {
    for (std::size_t c = 0; c < counts.size(); ++c) order.insert(order.end(), static_cast<std::size_t>(counts[c]), c);
    return order;
  }
  // Arrival order: each next message comes from a conference drawn by the
  // messages it has left, so that every conference spreads over the file.
  SeededRandom arrivals(o.seed ^ 0xA441A15Dull);
  std::vector<std::int64_t> left = counts;
  std::int64_t total = 0;
  for (const std::int64_t n : counts) total += n;
  for (; total > 0; --total) {
    // Conferences with nothing left are passed over. With 2, 0 and 3 left and r = 2, the first two
    // take r to 0 and the third is chosen.
    std::int64_t r = arrivals.Below(static_cast<std::uint32_t>(total));
    std::size_t c = 0;
    while (r >= left[c]) r -= left[c++];
    --left[c];
    order.push_back(c);
  }
  return order;
}

Status WriteIndex(FileSystem& fs, const std::string& path, const std::string& bytes) {
  return WriteWholeFile(fs, path, bytes);
}

}  // namespace

// The match is exact, case included, and *layout keeps its value when nothing matches.
bool ParsePacketLayout(std::string_view text, PacketLayout* layout) {
  static constexpr std::pair<std::string_view, PacketLayout> kLayouts[] = {
      {"grouped", PacketLayout::kGrouped},
      {"interleaved", PacketLayout::kInterleaved},
      {"reverse", PacketLayout::kReverse}};
  for (const auto& [name, value] : kLayouts) {
    if (text == name) {
      *layout = value;
      return true;
    }
  }
  return false;
}

bool GenOptionsValid(const GenOptions& options) {
  std::int64_t day = 0;
  DateTime time;
  return Usable(options, &day, &time);
}

Status WritePacket(FileSystem& fs, const std::string& dir, const GenOptions& o,
                   GenSummary* summary) {
  std::int64_t today = 0;
  DateTime time;
  // Checked before the first file is opened, so bad options leave the directory untouched.
  if (!Usable(o, &today, &time)) return kInvalidData;
  SeededRandom rng(o.seed);
  SeededRandom sizes(o.seed ^ 0x5EEDF00Dull);
  const std::uint32_t stamp = StampOf(today, time);

  if (Status s = WriteWholeFile(fs, dir + "CONTROL.DAT", ControlText(o, o.messages, false), stamp);
      s != kOk) {
    return s;
  }
  const std::string door = TextFile({"DOOR = TESTDOOR", "VERSION = 1.0", "SYSTEM = " + BbsTitle(o),
                                     "CONTROLNAME = QMAIL", "CONTROLTYPE = ADD",
                                     "CONTROLTYPE = DROP"});
  if (Status s = WriteWholeFile(fs, dir + "DOOR.ID", door, stamp); s != kOk) return s;

  BufferedOutput messages(fs, dir + "MESSAGES.DAT");
  messages.Write(ProducerBlock("Produced by Qmail...Copyright (c) 1987 by Sparkware.  All Rights Reserved"));
  // Blocks are counted from 1 and the producer block is the first, so messages start at 2.
  std::int64_t next_block = 2;
  std::vector<std::int32_t> personal;
  const std::vector<std::int64_t> counts = SpreadOverConferences(rng, o.messages, o.conferences);
  std::vector<ConferenceDraws> draws = DrawConferences(rng, sizes, counts, o, today);
  std::vector<std::vector<std::int32_t>> blocks(draws.size());
  for (const std::size_t c : PlacementOrder(o, counts)) {
    // Draws the message again from the conference's saved state, so its content doesn't depend on
    // when its turn comes.
    const Draw d = NextMessage(draws[c], o, today);
    blocks[c].push_back(static_cast<std::int32_t>(next_block));
    if (d.to_user) personal.push_back(static_cast<std::int32_t>(next_block));
    messages.Write(MessageBytes(d.message));
    // A message takes one header block plus its text: 5 text blocks at block 2 put the next
    // message at 8.
    next_block += d.message.text_blocks + 1;
  }
  for (std::size_t c = 0; c < blocks.size(); ++c) {
    // A conference without messages gets no index file in a packet, while WriteBase writes an
    // empty one.
    if (blocks[c].empty()) continue;
    if (o.layout == PacketLayout::kReverse) std::reverse(blocks[c].begin(), blocks[c].end());
    const auto conference = static_cast<std::uint16_t>(c + 1);
    // The record has one byte for the conference, so only the low eight bits are kept: 300 becomes
    // 44.
    const std::string bytes = NdxBytes(blocks[c], static_cast<std::uint8_t>(conference & 0xFF));
    if (Status s = WriteWholeFile(fs, dir + ConferenceIndexName(conference), bytes, stamp); s != kOk) {
      return s;
    }
  }
  // Errors met while the messages were written come out only here, after the conference indexes
  // are already on disk.
  if (Status s = messages.Close(stamp); s != kOk) return s;
  if (!personal.empty()) {
    if (Status s = WriteWholeFile(fs, dir + "PERSONAL.NDX", NdxBytes(personal), stamp); s != kOk) {
      return s;
    }
  }
  const struct {
    const char* name;
    const char* title;
    int lines;
  } texts[] = {{"WELCOME", "Welcome to ", 6}, {"NEWS", "News from ", 12}, {"GOODBYE", "Thanks for calling ", 3}};
  for (const auto& t : texts) {
    if (Status s = WriteWholeFile(fs, dir + t.name, Prose(rng, t.title + BbsTitle(o), t.lines), stamp);
        s != kOk) {
      return s;
    }
  }
  if (Status s = WriteBulletins(fs, dir, rng, o, today, time); s != kOk) return s;
  if (Status s = WriteNewFiles(fs, dir, rng, o, today, time); s != kOk) return s;
  if (summary) {
    summary->messages = o.messages;
    // next_block is one past the last block used, so one less is the total.
    summary->blocks = next_block - 1;
  }
  return kOk;
}

Status WriteBase(FileSystem& fs, const std::string& dir, const GenOptions& o,
                 GenSummary* summary) {
  std::int64_t today = 0;
  DateTime time;
  if (!Usable(o, &today, &time)) return kInvalidData;
  const std::uint64_t size_seed = o.seed ^ 0x5EEDF00Dull;
  const std::int64_t leading = o.notice.empty() ? 0 : 1;

  std::int64_t n = o.messages;
  // A message count, when given, wins over the size.
  if (n == 0 && o.megabytes > 0) {
    // Draw the sizes once ahead, from their own sequence, to find how many
    // messages fill the size asked for.
    SeededRandom sizes(size_seed);
    const std::int64_t target = o.megabytes * 1048576 / static_cast<std::int64_t>(kBlockSize);
    // Each message counts its header block too. The loop ends once the target is reached, at most
    // 40 blocks past it. The count holds because the writing pass below draws the same sizes from
    // the same seed.
    for (std::int64_t blocks = leading; blocks < target; ++n) blocks += DrawTextBlocks(sizes) + 1;
  }

  SeededRandom rng(o.seed);
  SeededRandom sizes(size_seed);
  BufferedOutput messages(fs, dir + "MESSAGES.DAT");
  if (leading) messages.Write(RepackNoticeBlock(o.notice));
  std::int64_t next_block = leading + 1;

  // The records of each index in import order, and where each day's import
  // starts in them; the indexes list the days newest first.
  struct Index {
    std::vector<std::int32_t> blocks;
    std::vector<std::size_t> day_starts;
  };
  std::vector<Index> conferences(static_cast<std::size_t>(o.conferences));
  Index personal, replies;
  std::vector<std::uint32_t> numbers;
  for (int c = 0; c < o.conferences; ++c) numbers.push_back(1000 + rng.Below(5000));

  for (int k = 0; k < o.days; ++k) {
    const std::int64_t day = today - (o.days - 1 - k);
    // Taking differences of rounded running totals makes the batches add up to n exactly: 7
    // messages over 3 days give 2, 2 and 3.
    const std::int64_t batch = n * (k + 1) / o.days - n * k / o.days;
    const std::vector<std::int64_t> counts = SpreadOverConferences(rng, batch, o.conferences);
    // A start is noted for every day, even one that adds no record, so that each index has one per
    // day.
    for (Index* index : {&personal, &replies}) index->day_starts.push_back(index->blocks.size());
    for (int c = 0; c < o.conferences; ++c) {
      Index& index = conferences[static_cast<std::size_t>(c)];
      index.day_starts.push_back(index.blocks.size());
      for (std::int64_t i = 0; i < counts[static_cast<std::size_t>(c)]; ++i) {
        numbers[static_cast<std::size_t>(c)] += 1 + rng.Below(3);
        Draw d = MakeMessage(rng, sizes, o, static_cast<std::uint16_t>(c + 1), day, time,
                             numbers[static_cast<std::size_t>(c)]);
        const auto block = static_cast<std::int32_t>(next_block);
        index.blocks.push_back(block);
        // A message the user wrote to himself goes into both indexes.
        if (d.to_user) personal.blocks.push_back(block);
        if (d.from_user) replies.blocks.push_back(block);
        messages.Write(MessageBytes(d.message));
        next_block += d.message.text_blocks + 1;
      }
    }
  }
  if (Status s = messages.Close(); s != kOk) return s;

  auto newest_first = [](const Index& index) {
    std::vector<std::int32_t> order;
    order.reserve(index.blocks.size());
    std::size_t end = index.blocks.size();
    // Takes the days from the last to the first and copies each one's records unchanged. Blocks 2,
    // 5, 9, 12 with day starts 0, 1, 1 come out as 5, 9, 12, 2; the middle day is empty.
    for (std::size_t k = index.day_starts.size(); k-- > 0;) {
      order.insert(order.end(), index.blocks.begin() + static_cast<std::ptrdiff_t>(index.day_starts[k]),
                   index.blocks.begin() + static_cast<std::ptrdiff_t>(end));
      end = index.day_starts[k];
    }
    return NdxBytes(order);
  };
  for (int c = 0; c < o.conferences; ++c) {
    const std::string path = dir + ConferenceIndexName(static_cast<std::uint16_t>(c + 1));
    if (Status s = WriteIndex(fs, path, newest_first(conferences[static_cast<std::size_t>(c)]));
        s != kOk) {
      return s;
    }
  }
  if (!personal.blocks.empty()) {
    if (Status s = WriteIndex(fs, dir + "PERSONAL.NDX", newest_first(personal)); s != kOk) return s;
  }
  if (!replies.blocks.empty()) {
    if (Status s = WriteIndex(fs, dir + o.old_replies + ".NDX", newest_first(replies)); s != kOk) {
      return s;
    }
  }
  // The stored base's control file gives a message count of 0, whatever number was written.
  if (Status s = WriteWholeFile(fs, dir + "CONTROL.DAT", ControlText(o, 0, true)); s != kOk) return s;
  if (Status s = WriteBulletins(fs, dir, rng, o, today, time); s != kOk) return s;
  if (Status s = WriteNewFiles(fs, dir, rng, o, today, time); s != kOk) return s;
  if (summary) {
    summary->messages = n;
    summary->blocks = next_block - 1;
  }
  return kOk;
}

}  // namespace tarnway
