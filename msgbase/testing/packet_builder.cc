/*
 * Builds the input files of the tests in memory, and writes them to any FileSystem. PacketBuilder
 * makes a mail packet with its control file, BaseBuilder a message base with the indexes the
 * program keeps for it. Both collect MessageSpecs and turn them into bytes only when asked,
 * through the same MessageBytes and TextBlockCount, which is why the block numbers in their
 * indexes agree with the layout of their MESSAGES.DAT. Files given by a test are merged last and
 * so win over generated ones.
 */
#include "msgbase/testing/packet_builder.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <memory>

#include "common/text.h"
#include "platform/ascii_case.h"

namespace tarnway {

namespace {

// The result is exactly `width` characters long: longer text is cut, shorter text filled. The
// block layout depends on this.
std::string Pad(std::string_view text, std::size_t width, char fill = ' ') {
  std::string out(text.substr(0, width));
  out.resize(width, fill);
  return out;
}

std::string BlockText(const Block& block) {
  return std::string(reinterpret_cast<const char*>(block.data()), block.size());
}

void AppendLine(std::string& out, std::string_view line, bool unix_ends) {
  out += line;
  out += unix_ends ? "\n" : "\r\n";
}

// A file of the list with the given name (case ignored) replaced or added.
void PutFile(std::vector<ExtraFile>& files, ExtraFile file) {
  // Names are compared through upper-case copies, so the file keeps the spelling it was given. A
  // replacement takes the old entry's place in the list, which keeps the order of writing.
  std::string key = file.name;
  UpperCase(key);
  for (ExtraFile& f : files) {
    std::string name = f.name;
    UpperCase(name);
    if (name == key) {
      f = std::move(file);
      return;
    }
  }
  files.push_back(std::move(file));
}

// Stops at the first failure and returns it; files written before it stay in the directory.
Status WriteFiles(FileSystem& fs, const std::string& dir,
                  const std::vector<ExtraFile>& files) {
  for (const ExtraFile& f : files) {
    if (Status s = WriteWholeFile(fs, dir + f.name, f.content, f.stamp); s != kOk) return s;
  }
  return kOk;
}

}  // namespace

// Text blocks after the header block. kNoText gives none, a positive text_blocks wins over the
// body's length, and otherwise the body is rounded up to whole blocks with at least one. With
// 128-byte blocks a body of 129 bytes needs (129 + 127) / 128 = 2, and an empty one still gets 1.
int TextBlockCount(const MessageSpec& m) {
  if (m.text_blocks == MessageSpec::kNoText) return 0;
  if (m.text_blocks > 0) return m.text_blocks;
  const auto needed = static_cast<int>((m.body.size() + kBlockSize - 1) / kBlockSize);
  return std::max(1, needed);
}

MsgHeader MakeHeader(const MessageSpec& m) {
  namespace h = msg_header;
  MsgHeader header;
  // Bytes that no field below sets stay blanks.
  header.fill(' ');
  SetFieldText(header, h::kStatus, std::string(1, m.status));
  SetFieldText(header, h::kMsgNumber, m.msg_number);
  SetFieldText(header, h::kDate, m.date);
  SetFieldText(header, h::kTime, m.time);
  SetFieldText(header, h::kTo, m.to);
  SetFieldText(header, h::kFrom, m.from);
  SetFieldText(header, h::kSubject, m.subject);
  SetFieldText(header, h::kPassword, m.password);
  SetFieldText(header, h::kRefNumber, m.ref_number);
  // The count includes the header block, hence the + 1. A block_count given by the test goes only
  // into the header: the message keeps its real size, so a test can state a count that runs past
  // the end of the file.
  const std::string count = m.block_count.empty()
                                ? std::to_string(TextBlockCount(m) + 1)
                                : m.block_count;
  SetFieldText(header, h::kBlockCount, count);
  SetFieldText(header, h::kActive, std::string(1, m.active));
  // The conference and logical numbers are stored as 16-bit little-endian binary, unlike the text
  // fields around them.
  WriteLe16(header, h::kConfNumber.offset, m.conference);
  WriteLe16(header, h::kLogicalNumber.offset, m.logical_number);
  SetFieldText(header, h::kNetTag, std::string(1, m.net_tag));
  return header;
}

std::string MessageBytes(const MessageSpec& m) {
  // The body is cut or filled with blanks to this size, so an explicit text_blocks can shorten it,
  // and kNoText leaves the header alone.
  const std::size_t text_size = static_cast<std::size_t>(TextBlockCount(m)) * kBlockSize;
  std::string out = BlockText(MakeHeader(m));
  out += Pad(m.body, text_size);
  return out;
}

// The bytes of MessageBytes with another date and time in the header. Only the first block is
// exchanged, for one of equal size, so the text and the length stay the same.
std::string StampedMessageBytes(const MessageSpec& m, std::string_view date,
                                std::string_view time) {
  MsgHeader header = MakeHeader(m);
  SetFieldText(header, msg_header::kDate, date);
  SetFieldText(header, msg_header::kTime, time);
  std::string bytes = MessageBytes(m);
  bytes.replace(0, kBlockSize, BlockText(header));
  return bytes;
}

std::string QwkText(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& line : lines) {
    out += line;
    out += kQwkLineEnd;
  }
  return out;
}

std::string ProducerBlock(std::string_view text) { return Pad(text, kBlockSize); }

// The text takes 82 characters, filled with blanks, and the rest of the block is zero bytes, not
// blanks.
std::string RepackNoticeBlock(std::string_view notice) {
  return Pad(notice, 82) + std::string(kBlockSize - 82, '\0');
}

// Records come out in the order given. Block 2 becomes 00 00 00 82, followed by conf_byte, which
// is put over whatever MakeNdxRecord left in the fifth byte.
std::string NdxBytes(const std::vector<std::int32_t>& block_numbers, std::uint8_t conf_byte) {
  std::string out;
  out.reserve(block_numbers.size() * kNdxRecordSize);
  for (std::int32_t b : block_numbers) {
    NdxRecord r = MakeNdxRecord(b);
    r[4] = conf_byte;
    out.append(reinterpret_cast<const char*>(r.data()), r.size());
  }
  return out;
}

// Fixed columns, counted from 0: the name at 0, the size right-aligned at 13, the date at 23 and
// the description at 33. Names over 12 characters are cut; a size of ten digits would push the
// later columns one to the right.
std::string NewFilesEntry(std::string_view name, std::uint32_t size, std::string_view date,
                          std::string_view description) {
  char size_text[16];
  std::snprintf(size_text, sizeof size_text, "%9u", static_cast<unsigned>(size));
  std::string line = Pad(name, 12);
  line += ' ';
  line += size_text;
  line += ' ';
  line += Pad(date, 8);
  line += "  ";
  line += description;
  return line;
}

bool NamesUser(std::string_view field, std::string_view user_name) {
  const auto prepared = [](std::string_view text) {
    std::string out(text);
    // For a text of blanks only, find_first_not_of gives npos; min turns that into the whole
    // length and the text becomes empty. The next line then computes npos + 1 = 0, which is a
    // valid position.
    out.erase(0, std::min(out.size(), out.find_first_not_of(' ')));
    out.erase(out.find_last_not_of(' ') + 1);
    UpperCase(out);
    return out;
  };
  const std::string user = prepared(user_name);
  // Without the test for an empty name, a blank user name would match every message whose field is
  // blank.
  return !user.empty() && prepared(Cut(field, msg_header::kTo.width)) == user;
}

// Creates the file, writes it and sets its time. The first failure is the result, and a stamp of 0
// leaves the time as the file system set it.
Status WriteWholeFile(FileSystem& fs, const std::string& path, std::string_view content,
                      std::uint32_t stamp) {
  std::unique_ptr<tarnway::File> file;
  Status s = fs.Open(path, OpenMode::kCreate, &file);
  if (s != kOk) return s;
  s = content.empty() ? kOk : file->Write(content.data(), content.size());
  // Closed even after a failed write; the status of the close counts only if the write succeeded.
  // The stamp follows on the closed file, so no write of this function comes after it.
  const Status closed = file->Close();
  if (s == kOk) s = closed;
  if (s == kOk && stamp != 0) s = fs.SetStamp(path, stamp);
  return s;
}

// --- PacketBuilder ---

PacketBuilder::PacketBuilder()
    : header_{"Test BBS", "Anytown, USA", "555-555-0100", "Sysop", "1234,TESTBBS",
              "03-05-1994,12:00:00", "JOHN SMITH", "", "0", ""},
      trailing_{"WELCOME", "NEWS", "GOODBYE"},
      producer_("Produced by Qmail...Copyright (c) 1987 by Sparkware.  All Rights Reserved") {}

PacketBuilder& PacketBuilder::BbsName(std::string name) {
  header_[0] = std::move(name);
  return *this;
}

// Replaces the whole fifth line of CONTROL.DAT, serial number included.
PacketBuilder& PacketBuilder::BbsId(std::string id) {
  header_[4] = "1234," + id;
  return *this;
}

PacketBuilder& PacketBuilder::PacketDate(std::string date_time) {
  header_[5] = std::move(date_time);
  return *this;
}

PacketBuilder& PacketBuilder::UserName(std::string name) {
  header_[6] = std::move(name);
  return *this;
}

// `n` counts from 1, and only 1 to 11 have an effect. The text is applied when ControlDat runs, so
// it wins over BbsName, UserName and the computed counts in whatever order they are called.
PacketBuilder& PacketBuilder::ControlLine(int n, std::string text) {
  line_overrides_[n] = std::move(text);
  return *this;
}

// The order of the calls is the order in CONTROL.DAT. A conference without messages is listed
// there but gets no index file.
PacketBuilder& PacketBuilder::Conference(std::uint16_t number, std::string name) {
  conferences_.emplace_back(number, std::move(name));
  return *this;
}

PacketBuilder& PacketBuilder::WelcomeNewsGoodbye(std::string welcome, std::string news,
                                                 std::string goodbye) {
  trailing_ = {std::move(welcome), std::move(news), std::move(goodbye)};
  return *this;
}

PacketBuilder& PacketBuilder::TrailingLines(std::vector<std::string> lines) {
  trailing_ = std::move(lines);
  return *this;
}

PacketBuilder& PacketBuilder::UnixLineEnds() {
  unix_line_ends_ = true;
  return *this;
}

// Keeps the first `lines` lines of the finished file, conference list and trailing lines included.
PacketBuilder& PacketBuilder::CutControlDat(std::size_t lines) {
  control_lines_ = lines;
  return *this;
}

PacketBuilder& PacketBuilder::LowerCaseNames() {
  lower_case_names_ = true;
  return *this;
}

PacketBuilder& PacketBuilder::IndexNames(std::function<std::string(std::uint16_t)> name) {
  index_name_ = std::move(name);
  return *this;
}

PacketBuilder& PacketBuilder::Producer(std::string text) {
  producer_ = std::move(text);
  return *this;
}

// Fixes the message's block number as it is added, so the order of the calls is the order in
// MESSAGES.DAT. A message without a number gets its position, counted from 1.
PacketBuilder& PacketBuilder::Message(MessageSpec m) {
  if (m.msg_number.empty()) m.msg_number = std::to_string(messages_.size() + 1);
  blocks_.push_back(next_block_);
  // Has to come before the move below, which may leave `m` without its body.
  next_block_ += TextBlockCount(m) + 1;
  messages_.push_back(std::move(m));
  return *this;
}

PacketBuilder& PacketBuilder::NewFiles(std::vector<std::string> lines) {
  has_newfiles_ = true;
  newfiles_ = std::move(lines);
  return *this;
}

PacketBuilder& PacketBuilder::File(std::string name, std::string content, std::uint32_t stamp) {
  PutFile(extra_, {std::move(name), std::move(content), stamp});
  return *this;
}

PacketBuilder& PacketBuilder::WithoutIndexes() {
  indexes_ = false;
  return *this;
}

// The indexes go too, since they would have no message file to point into.
PacketBuilder& PacketBuilder::WithoutMessages() {
  messages_file_ = false;
  indexes_ = false;
  return *this;
}

// Conferences given by Conference come first in their order, then those that only messages name,
// ascending. With 5 and 2 given and messages in 9, 2 and 7, the list is 5, 2, 7, 9.
std::vector<std::uint16_t> PacketBuilder::ConferenceList() const {
  std::vector<std::uint16_t> list;
  for (const auto& [number, name] : conferences_) list.push_back(number);
  std::vector<std::uint16_t> only_used;
  for (const MessageSpec& m : messages_) {
    if (std::find(list.begin(), list.end(), m.conference) == list.end() &&
        std::find(only_used.begin(), only_used.end(), m.conference) == only_used.end()) {
      only_used.push_back(m.conference);
    }
  }
  std::sort(only_used.begin(), only_used.end());
  list.insert(list.end(), only_used.begin(), only_used.end());
  return list;
}

std::string PacketBuilder::ConferenceName(std::uint16_t number) const {
  for (const auto& [n, name] : conferences_) {
    if (n == number) return name;
  }
  return "Conference " + std::to_string(number);
}

// A message with `indexed` off still takes up its blocks in MESSAGES.DAT but is missing from its
// conference index, and PersonalNdx skips it too.
std::vector<std::int32_t> PacketBuilder::BlocksOf(std::uint16_t conference) const {
  std::vector<std::int32_t> blocks;
  for (std::size_t i = 0; i < messages_.size(); ++i) {
    if (messages_[i].conference == conference && messages_[i].indexed) {
      blocks.push_back(blocks_[i]);
    }
  }
  return blocks;
}

std::string PacketBuilder::ControlDat() const {
  std::vector<std::string> lines = header_;
  lines[9] = std::to_string(messages_.size());
  const std::vector<std::uint16_t> list = ConferenceList();
  // The eleventh line holds the number of conferences less one. The cast comes before the
  // subtraction so that an empty list gives -1 and does not wrap.
  lines.push_back(std::to_string(static_cast<long>(list.size()) - 1));
  for (const auto& [n, text] : line_overrides_) {
    // Applied before the list is added, so an override can make the count disagree with the
    // conferences that follow.
    if (n >= 1 && n <= 11) lines[static_cast<std::size_t>(n - 1)] = text;
  }
  for (std::uint16_t number : list) {
    lines.push_back(std::to_string(number));
    lines.push_back(ConferenceName(number));
  }
  lines.insert(lines.end(), trailing_.begin(), trailing_.end());
  if (control_lines_ < lines.size()) lines.resize(control_lines_);
  std::string out;
  for (const std::string& line : lines) AppendLine(out, line, unix_line_ends_);
  return out;
}

std::string PacketBuilder::MessagesDat() const {
  std::string out = ProducerBlock(producer_);
  for (const MessageSpec& m : messages_) out += MessageBytes(m);
  return out;
}

// Only the low byte of the conference number fits the record: conference 300 gives 44.
std::string PacketBuilder::Ndx(std::uint16_t conference) const {
  return NdxBytes(BlocksOf(conference), static_cast<std::uint8_t>(conference & 0xFF));
}

std::string PacketBuilder::PersonalNdx() const {
  std::vector<std::int32_t> blocks;
  for (std::size_t i = 0; i < messages_.size(); ++i) {
    // Compares with the name set by UserName; a seventh line changed through ControlLine has no
    // influence here.
    if (messages_[i].indexed && NamesUser(messages_[i].to, header_[6])) {
      blocks.push_back(blocks_[i]);
    }
  }
  return NdxBytes(blocks);
}

std::int32_t PacketBuilder::BlockOf(std::size_t i) const { return blocks_.at(i); }

// Assembles the packet in a fixed order of steps: generated files, lower-casing, indexes with
// names of the test's own, then extra files. Moving a step changes which names are made lower case
// or which content wins.
std::vector<ExtraFile> PacketBuilder::Files() const {
  std::vector<ExtraFile> files;
  files.push_back({"CONTROL.DAT", ControlDat()});
  if (messages_file_) files.push_back({"MESSAGES.DAT", MessagesDat()});
  std::vector<ExtraFile> indexes;
  if (indexes_) {
    for (std::uint16_t number : ConferenceList()) {
      // A conference with no indexed message gets no index file, rather than an empty one.
      if (BlocksOf(number).empty()) continue;
      // Named as the door names it after the names are made lower case.
      (index_name_ ? indexes : files)
          .push_back({index_name_ ? index_name_(number) : ConferenceIndexName(number),
                      Ndx(number)});
    }
    const std::string personal = PersonalNdx();
    if (!personal.empty()) files.push_back({"PERSONAL.NDX", personal});
  }
  if (has_newfiles_) {
    std::string text;
    for (const std::string& line : newfiles_) AppendLine(text, line, false);
    files.push_back({"NEWFILES.DAT", text});
  }
  if (lower_case_names_) {
    for (ExtraFile& f : files) {
      for (char& c : f.name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
  }
  // Added after the lower-casing, so names from IndexNames keep their case. PERSONAL.NDX is not
  // among them and is lower-cased with the rest.
  files.insert(files.end(), indexes.begin(), indexes.end());
  // Extra files keep their spelling as well, and since PutFile ignores case they also replace a
  // generated file that was made lower case.
  for (const ExtraFile& f : extra_) PutFile(files, f);
  return files;
}

Status PacketBuilder::WriteTo(FileSystem& fs, const std::string& dir) const {
  return WriteFiles(fs, dir, Files());
}

// --- BaseBuilder ---

BaseBuilder& BaseBuilder::UserName(std::string name) {
  user_name_ = std::move(name);
  return *this;
}

BaseBuilder& BaseBuilder::OldRepliesConf(std::string key) {
  old_replies_ = std::move(key);
  return *this;
}

// Cut or filled with zero bytes to one full block. Once set, it moves every message up by one
// block, which BlockOf, BlockCount and IndexWhere allow for.
BaseBuilder& BaseBuilder::LeadingBlock(std::string block) {
  leading_block_ = Pad(block, kBlockSize, '\0');
  return *this;
}

BaseBuilder& BaseBuilder::Message(MessageSpec m) {
  if (m.msg_number.empty()) m.msg_number = std::to_string(messages_.size() + 1);
  messages_.push_back(std::move(m));
  return *this;
}

BaseBuilder& BaseBuilder::File(std::string name, std::string content, std::uint32_t stamp) {
  PutFile(extra_, {std::move(name), std::move(content), stamp});
  return *this;
}

// Block numbers count from 1. Without a leading block, messages of 1, 2 and 1 text blocks start at
// 1, 3 and 6. An `i` past the last message throws, even when it equals the number of messages.
std::int32_t BaseBuilder::BlockOf(std::size_t i) const {
  std::int32_t block = leading_block_.empty() ? 1 : 2;
  for (std::size_t k = 0; k < i; ++k) block += TextBlockCount(messages_.at(k)) + 1;
  (void)messages_.at(i);
  return block;
}

// Also the number of the last block, so this plus one is the first number past the end of the
// file.
std::int32_t BaseBuilder::BlockCount() const {
  std::int32_t blocks = leading_block_.empty() ? 0 : 1;
  for (const MessageSpec& m : messages_) blocks += TextBlockCount(m) + 1;
  return blocks;
}

std::string BaseBuilder::MessagesDat() const {
  std::string out = leading_block_;
  for (const MessageSpec& m : messages_) out += MessageBytes(m);
  return out;
}

// Lists the picked messages newest first, as the base keeps them: blocks 1, 3 and 6 come out as 6,
// 3, 1. The `indexed` flag plays no part here.
std::string BaseBuilder::IndexWhere(const std::function<bool(const MessageSpec&)>& pick) const {
  std::vector<std::int32_t> blocks;
  std::int32_t block = leading_block_.empty() ? 1 : 2;
  for (const MessageSpec& m : messages_) {
    if (pick(m)) blocks.push_back(block);
    // Advances for messages not picked as well, because they take up blocks all the same.
    block += TextBlockCount(m) + 1;
  }
  std::reverse(blocks.begin(), blocks.end());
  return NdxBytes(blocks);
}

std::string BaseBuilder::Ndx(std::uint16_t conference) const {
  return IndexWhere([conference](const MessageSpec& m) { return m.conference == conference; });
}

std::string BaseBuilder::PersonalNdx() const {
  return IndexWhere([this](const MessageSpec& m) { return NamesUser(m.to, user_name_); });
}

// Goes by the sender where PersonalNdx goes by the addressee; a note from the user to himself is
// in both indexes.
std::string BaseBuilder::OldRepliesNdx() const {
  return IndexWhere([this](const MessageSpec& m) { return NamesUser(m.from, user_name_); });
}

// MESSAGES.DAT is there even without messages, while an index is made only if it lists something.
// Conference indexes come in ascending order, whatever the order of the messages.
std::vector<ExtraFile> BaseBuilder::Files() const {
  std::vector<ExtraFile> files;
  files.push_back({"MESSAGES.DAT", MessagesDat()});
  std::vector<std::uint16_t> conferences;
  for (const MessageSpec& m : messages_) {
    if (std::find(conferences.begin(), conferences.end(), m.conference) == conferences.end()) {
      conferences.push_back(m.conference);
    }
  }
  std::sort(conferences.begin(), conferences.end());
  for (std::uint16_t number : conferences) files.push_back({ConferenceIndexName(number), Ndx(number)});
  if (std::string personal = PersonalNdx(); !personal.empty()) {
    files.push_back({"PERSONAL.NDX", std::move(personal)});
  }
  if (std::string replies = OldRepliesNdx(); !replies.empty()) {
    files.push_back({OldRepliesName(), std::move(replies)});
  }
  // Last, so that a test can put a damaged index or message file in place of a generated one.
  for (const ExtraFile& f : extra_) PutFile(files, f);
  return files;
}

Status BaseBuilder::WriteTo(FileSystem& fs, const std::string& dir) const {
  return WriteFiles(fs, dir, Files());
}

}  // namespace tarnway
