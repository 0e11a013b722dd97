// Builds QWK packets and stored message bases byte for byte, for tests and for
// the generator program. Everything is written through a FileSystem, so the
// same description lands in a MemoryFileSystem or in a real directory.
//
//   PacketBuilder p;
//   p.BbsId("DEMO").UserName("JOHN SMITH").Conference(1, "General")
//    .Message({.conference = 1, .to = "JOHN SMITH", .body = "Hi"});
//   p.WriteTo(fs, "work/");   // CONTROL.DAT, MESSAGES.DAT, 001.NDX, PERSONAL.NDX
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "msgbase/index_names.h"
#include "msgbase/records.h"
#include "platform/file_system.h"
#include "platform/status.h"

namespace tarnway {

// The QWK status, active flag and line separator bytes as packets carry them.
inline constexpr char kQwkActive = '\xE1';
inline constexpr char kQwkLineEnd = '\xE3';

// One message, as short as a test can say it. Fields not named keep these
// defaults; texts longer than their header field are cut to it.
struct MessageSpec {
  std::uint16_t conference = 1;  // the index that lists it: 001.NDX
  std::string to = "ALL";
  std::string from = "SOMEONE";
  std::string subject = "Hello";
  std::string date = "03-05-94";  // MM-DD-YY
  std::string time = "12:00";     // HH:MM
  std::string body{};               // text bytes, blank-padded into the text blocks
  // 0: as many as the body needs, at least 1; kNoText: none, the header alone.
  int text_blocks = 0;
  static constexpr int kNoText = -1;
  char status = ' ';
  std::string msg_number{};   // empty: the builder numbers messages 1, 2, ...
  std::string password{};
  std::string ref_number{};
  std::string block_count{};  // BlockCount text; empty: the true count
  char active = kQwkActive;
  std::uint16_t logical_number = 0;
  char net_tag = ' ';
  // False: no index lists it (a Synchronet vote), PERSONAL.NDX neither.
  bool indexed = true;
};

// The number of text blocks the message has (the header not counted).
int TextBlockCount(const MessageSpec& m);
// The header block for the message; ConfNumber holds `conference`.
MsgHeader MakeHeader(const MessageSpec& m);
// Header and text blocks: (TextBlockCount + 1) * 128 bytes.
std::string MessageBytes(const MessageSpec& m);
// The message as the import stores it: MessageBytes with the header's Date
// and Time fields replaced by these.
std::string StampedMessageBytes(const MessageSpec& m, std::string_view date,
                                std::string_view time);
// Lines joined by the QWK line separator, as message text is stored.
std::string QwkText(const std::vector<std::string>& lines);

// The 128-byte block that opens a packet's MESSAGES.DAT: the text, blank-padded.
std::string ProducerBlock(std::string_view text);
// The block the repack puts first in a base: the notice cut or blank-padded
// to 82 characters, then 46 zero bytes.
std::string RepackNoticeBlock(std::string_view notice);
// Index records for the block numbers, each with `conf_byte` as its fifth byte.
std::string NdxBytes(const std::vector<std::int32_t>& block_numbers,
                     std::uint8_t conf_byte = 0);
// A NEWFILES.DAT entry line: the name in columns 1-12, the size right-aligned
// in 14-22, the MM-DD-YY date in 24-31, then the description from column 34.
std::string NewFilesEntry(std::string_view name, std::uint32_t size,
                          std::string_view date, std::string_view description);
// True when the field names the user: the whole name, blanks at either end
// and letter case not counting (the way the tool matches To and From).
bool NamesUser(std::string_view field, std::string_view user_name);

// A file to write beside the generated ones; a name the builder generates
// itself (an index, CONTROL.DAT) is replaced by it.
struct ExtraFile {
  std::string name;
  std::string content;
  std::uint32_t stamp = 0;  // packed DOS stamp; 0 leaves the file system's own
};

// A new QWK packet: CONTROL.DAT, MESSAGES.DAT (producer block first, then the
// messages in the order given), one index per conference that has messages
// (records in the order given, fifth byte the conference number's low byte),
// PERSONAL.NDX for the messages to the user, NEWFILES.DAT and any extra files.
class PacketBuilder {
 public:
  PacketBuilder();

  // CONTROL.DAT header lines.
  PacketBuilder& BbsName(std::string name);             // line 1
  PacketBuilder& BbsId(std::string id);                 // line 5: "1234,ID"
  PacketBuilder& PacketDate(std::string date_time);     // line 6: "MM-DD-YYYY,HH:MM:SS"
  PacketBuilder& UserName(std::string name);            // line 7, upper case as QWK gives it
  // Replaces header line n (1 to 11) verbatim; line 11 is the count of
  // conferences minus one, normally computed.
  PacketBuilder& ControlLine(int n, std::string text);
  // Conferences listed in CONTROL.DAT, in the order declared; a conference
  // that only a message names is listed after them as "Conference N".
  PacketBuilder& Conference(std::uint16_t number, std::string name);
  PacketBuilder& WelcomeNewsGoodbye(std::string welcome, std::string news,
                                    std::string goodbye);
  // The lines after the conference list, in place of welcome, news, goodbye.
  PacketBuilder& TrailingLines(std::vector<std::string> lines);
  // CONTROL.DAT with LF line ends, as packets made on Unix have.
  PacketBuilder& UnixLineEnds();
  // CONTROL.DAT ends after its first `lines` lines (before the welcome, news
  // and goodbye lines, or inside the conference list), as some doors write it.
  PacketBuilder& CutControlDat(std::size_t lines);
  // The generated files under lower-case names (control.dat, messages.dat,
  // 001.ndx, personal.ndx, newfiles.dat), as packets made on Unix have them.
  // Files added with File() keep the names they are given.
  PacketBuilder& LowerCaseNames();
  // The name of each conference's index, in place of 001.NDX ("0001.ndx",
  // as ENiGMA names them).
  PacketBuilder& IndexNames(std::function<std::string(std::uint16_t)> name);

  PacketBuilder& Producer(std::string text);
  PacketBuilder& Message(MessageSpec m);
  PacketBuilder& NewFiles(std::vector<std::string> lines);  // NEWFILES.DAT, CR LF lines
  PacketBuilder& File(std::string name, std::string content, std::uint32_t stamp = 0);
  PacketBuilder& WithoutIndexes();         // no *.NDX at all
  PacketBuilder& WithoutMessages();        // no MESSAGES.DAT (and no indexes)

  // --- The bytes ---
  std::string ControlDat() const;
  std::string MessagesDat() const;
  std::string Ndx(std::uint16_t conference) const;
  std::string PersonalNdx() const;
  // Block number of the header of the i-th message given (0-based).
  std::int32_t BlockOf(std::size_t i) const;
  const std::vector<MessageSpec>& messages() const { return messages_; }
  // Every file of the packet by name, in writing order.
  std::vector<ExtraFile> Files() const;

  // Writes every file into `dir` ("" or ending in "/"); the first failure.
  Status WriteTo(FileSystem& fs, const std::string& dir) const;

 private:
  std::vector<std::uint16_t> ConferenceList() const;
  std::string ConferenceName(std::uint16_t number) const;
  std::vector<std::int32_t> BlocksOf(std::uint16_t conference) const;

  std::vector<std::string> header_;  // lines 1 to 10
  std::map<int, std::string> line_overrides_;
  std::vector<std::pair<std::uint16_t, std::string>> conferences_;
  std::vector<std::string> trailing_;
  bool unix_line_ends_ = false;
  std::size_t control_lines_ = SIZE_MAX;  // lines of CONTROL.DAT written at most
  bool lower_case_names_ = false;
  std::function<std::string(std::uint16_t)> index_name_;
  std::string producer_;
  std::vector<MessageSpec> messages_;
  std::vector<std::int32_t> blocks_;  // header block of each message
  std::int32_t next_block_ = 2;       // block 1 is the producer block
  bool has_newfiles_ = false;
  std::vector<std::string> newfiles_;
  std::vector<ExtraFile> extra_;
  bool indexes_ = true;
  bool messages_file_ = true;
};

// A stored database as the tool keeps it: MESSAGES.DAT (the messages in the
// order given, first at block 1 unless a leading block is set), one index per
// conference, PERSONAL.NDX (To names the user) and the old-replies index
// (From names the user). Every index lists its messages newest-first: the
// message given last comes first. Index records have 0 as their fifth byte.
// Indexes without records are not written.
class BaseBuilder {
 public:
  BaseBuilder& UserName(std::string name);
  BaseBuilder& OldRepliesConf(std::string key);  // default "5000"
  BaseBuilder& LeadingBlock(std::string block);  // e.g. RepackNoticeBlock(...)
  BaseBuilder& Message(MessageSpec m);
  BaseBuilder& File(std::string name, std::string content, std::uint32_t stamp = 0);

  std::string MessagesDat() const;
  std::string Ndx(std::uint16_t conference) const;
  std::string PersonalNdx() const;
  std::string OldRepliesNdx() const;
  std::string OldRepliesName() const { return old_replies_ + ".NDX"; }
  std::int32_t BlockOf(std::size_t i) const;
  std::int32_t BlockCount() const;  // blocks of MESSAGES.DAT
  const std::vector<MessageSpec>& messages() const { return messages_; }
  std::vector<ExtraFile> Files() const;

  Status WriteTo(FileSystem& fs, const std::string& dir) const;

 private:
  std::string IndexWhere(const std::function<bool(const MessageSpec&)>& pick) const;

  std::string user_name_ = "JOHN SMITH";
  std::string old_replies_ = "5000";
  std::string leading_block_;
  std::vector<MessageSpec> messages_;
  std::vector<std::int32_t> blocks_;
  std::vector<ExtraFile> extra_;
};

// Writes a whole file through the file system; the first failure.
Status WriteWholeFile(FileSystem& fs, const std::string& path,
                      std::string_view content, std::uint32_t stamp = 0);

}  // namespace tarnway
