#include "config/bbs_settings.h"

#include <array>
#include <climits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/dates.h"
#include "common/file_helpers.h"
#include "common/text.h"
#include "config/value_lines.h"

namespace tarnway {

namespace {


// Description lines of the 18 entries, written before each value line and
// never interpreted when reading.
constexpr std::array<const char*, 18> kDescriptions = {
    "[1] Number of days to purge messages.                                  def=7",
    "[2] Number of days to purge bulletins.                                 def=7",
    "[3] Number of days to Purge news file.                                 def=2",
    "[4] File description processing? R:C (Replace/Cycle)                   def=R",
    "[5] If cycle, number of days to purge file descriptions.               def=7",
    "[6] Number of days between message base repacking.                     def=7",
    "[7] Date of last message repack.",
    "[8] Old Replies conference number.                                      def=5000",
    "[9] Maximum number of messages per conference.                          def=200",
    "[10] Extra conference settings. [Conference:Max-Msg:D-Purge:Msg-Type]",
    "[11] Date stamp new messages?   N|C:P (No/Current Date/Packet Date)     def=C",
    "[12] Date stamp new bulletins?  N:C   (No/Current Date)                 def=N",
    "[13] Date stamp news file?  N:C   (No/Current Date)                     def=N",
    "[14] Prompt on importing messages?     Y:N (Yes/NO)                     def=Y",
    "[15] Prompt on repacking message base? Y:N (Yes/No)                     def=Y",
    "[16] Prompt on deleting news file?     Y:N (Yes/No)                     def=Y",
    "[17] Prompt on deleting old bulletins? Y:N (Yes/No)                     def=Y",
    "[18] Delete QWK packet once successfully imported? Y:N:P (Yes/No/Prompt)def=P",
};

// How the value line of an entry is written and read.
enum class Kind { kNumber, kCharacter, kRepackDate, kConference, kRules };

struct Entry {
  Kind kind;
  std::int32_t BbsSettings::*number = nullptr;
  char BbsSettings::*character = nullptr;
  // The values a number may take; any other takes the entry's default.
  std::int64_t min = 0;
  std::int64_t max = 0;
};

constexpr Entry Days(std::int32_t BbsSettings::*member) {
  return {Kind::kNumber, member, nullptr, 0, INT32_MAX};
}
constexpr Entry Character(char BbsSettings::*member) {
  return {Kind::kCharacter, nullptr, member};
}

constexpr std::array<Entry, 18> kEntries = {{
    Days(&BbsSettings::PurgeMsgDays),               // [1]
    Days(&BbsSettings::PurgeBulletinDays),          // [2]
    Days(&BbsSettings::PurgeNewsDays),              // [3]
    Character(&BbsSettings::FileDescMode),          // [4]
    Days(&BbsSettings::PurgeFileDescDays),          // [5]
    Days(&BbsSettings::RepackIntervalDays),         // [6]
    {Kind::kRepackDate},                            // [7]
    {Kind::kConference, nullptr, nullptr, 0, kMaxConferenceNumber},  // [8]
    {Kind::kNumber, &BbsSettings::MaxMsgsPerConf, nullptr, 0, kMaxMsgsPerIndex},  // [9]
    {Kind::kRules},                                 // [10]
    Character(&BbsSettings::StampNewMsgs),          // [11]
    Character(&BbsSettings::StampBulletins),        // [12]
    Character(&BbsSettings::StampNews),             // [13]
    Character(&BbsSettings::PromptImport),          // [14]
    Character(&BbsSettings::PromptRepack),          // [15]
    Character(&BbsSettings::PromptDeleteNews),      // [16]
    Character(&BbsSettings::PromptDeleteBulletins), // [17]
    Character(&BbsSettings::DeletePacket),          // [18]
}};

// Every value line is read up to the longest text.
constexpr std::array<std::size_t, kEntries.size()> kLengths = [] {
  // One common limit is enough here because the one shorter text, entry [8], is cut again in
  // StoreValue.
  std::array<std::size_t, kEntries.size()> lengths{};
  lengths.fill(kMaxText);
  return lengths;
}();

// Gives the text of one value line without its line end. A new Kind needs a case here and in
// StoreValue.
std::string ValueLine(const BbsSettings& settings, const Entry& entry) {
  switch (entry.kind) {
    case Kind::kNumber:
      return std::to_string(settings.*entry.number);
    case Kind::kCharacter:
      return std::string(1, settings.*entry.character);
    case Kind::kRepackDate:
      return settings.LastRepackDate;
    case Kind::kConference:
      return settings.OldRepliesConf;
    case Kind::kRules:
      return settings.ExtraConfRules;
  }
  return {};
}

// A number as the entry may hold it; none when the line is no plain number
// or out of the entry's range, and the note that says so and what is taken.
std::optional<std::int64_t> EntryNumber(const Entry& entry, std::size_t i,
                                        const std::string& line, const std::string& taken,
                                        const std::string& path, std::vector<std::string>* notes) {
  const std::optional<std::int64_t> value = PlainNumber(line);
  if (value && *value >= entry.min && *value <= entry.max) return value;
  if (notes) {
    const std::string what = value ? "is out of range (" + std::to_string(entry.min) + " to " +
                                         std::to_string(entry.max) + ")"
                                   : "is not a number";
    notes->push_back("tarnway: " + path + ", entry [" + std::to_string(i + 1) + "]: \"" + line +
                     "\" " + what + "; its default " + taken + " is taken");
  }
  return std::nullopt;
}

void StoreValue(BbsSettings& settings, const BbsSettings& defaults, std::size_t i,
                const std::string& line, const std::string& path,
                std::vector<std::string>* notes) {
  const Entry& entry = kEntries[i];
  switch (entry.kind) {
    case Kind::kNumber: {
      const std::int32_t taken = defaults.*entry.number;
      const std::optional<std::int64_t> value =
          EntryNumber(entry, i, line, std::to_string(taken), path, notes);
      settings.*entry.number = value ? static_cast<std::int32_t>(*value) : taken;
      break;
    }
    case Kind::kCharacter:
      settings.*entry.character = line.empty() ? '\0' : line.front();
      break;
    case Kind::kRepackDate:
      settings.LastRepackDay = DayNumber(line);
      break;
    case Kind::kConference: {
      // The key is the number as written, without the blanks around it:
      // kept, they would stand in the index's name, or push the digits past
      // the field's length and leave a key of blanks.
      settings.OldRepliesConf = EntryNumber(entry, i, line, defaults.OldRepliesConf, path, notes)
                                    ? Cut(Blankless(line), kOldRepliesConfLength)
                                    : defaults.OldRepliesConf;
      break;
    }
    case Kind::kRules:
      settings.ExtraConfRules = line;
      break;
  }
}

}  // namespace

BbsSettings DefaultBbsSettings(Clock& clock) {
  BbsSettings settings;
  settings.PurgeMsgDays = 7;
  settings.PurgeBulletinDays = 7;
  settings.PurgeNewsDays = 2;
  settings.FileDescMode = 'R';
  settings.PurgeFileDescDays = 7;
  settings.RepackIntervalDays = 7;
  settings.LastRepackDate = TodayDateText(clock);
  // Derived from the text just stored and not from a second look at the clock, so the two agree
  // even when midnight passes between the calls.
  settings.LastRepackDay = DayNumber(settings.LastRepackDate);
  settings.OldRepliesConf = "5000";
  settings.MaxMsgsPerConf = 200;
  settings.StampNewMsgs = 'P';
  settings.StampBulletins = 'N';
  settings.StampNews = 'N';
  settings.PromptImport = 'Y';
  settings.PromptRepack = 'Y';
  settings.PromptDeleteNews = 'Y';
  settings.PromptDeleteBulletins = 'Y';
  settings.DeletePacket = 'P';
  return settings;
}

Status WriteBbsSettings(Env& env, const BbsSettings& settings, const std::string& path) {
  std::vector<std::string> values;
  for (const Entry& entry : kEntries) values.push_back(ValueLine(settings, entry));
  // The temporary name carries the process number: two runs that write the
  // settings of one BBS at once never write into each other's file. It keeps
  // all of the name before the last dot, so that a BBS id with a dot of its
  // own names it too: A.B.SET is written through A.B.PID.$ST, where the BBS
  // A.B clears it, and not through A.PID.$ST, which would be the BBS A's.
  const std::size_t dot = path.rfind('.');
  const std::size_t name_start = DirectoryOf(path).size();
  const std::string stem = dot == std::string::npos || dot < name_start ? path : path.substr(0, dot);
  const std::string temp =
      stem + "." + std::to_string(env.environment.ProcessId()) + kSettingsTempExtension;
  return WriteValueLines(env.fs, path, temp, kDescriptions,
                         values);
}

void WriteDefaultBbsSettings(Env& env, const std::string& path) {
  // A default file that cannot be written leaves the defaults in use; the
  // reader below finds no file and takes them.
  WriteBbsSettings(env, DefaultBbsSettings(env.clock), path).IgnoreError();
}

Status ReadBbsSettings(Env& env, BbsSettings& settings, const std::string& path,
                       std::vector<std::string>* notes) {
  bool existed = false;
  RETURN_IF_ERROR(FileExists(env.fs, path, &existed));
  if (!existed) WriteDefaultBbsSettings(env, path);

  std::vector<std::string> values;
  Status error = kOk;
  const BbsSettings defaults = DefaultBbsSettings(env.clock);
  if (!ReadValueLines(env.fs, path, kLengths, &values, &error)) {
    settings = defaults;
    return existed ? error : kOk;
  }
  for (std::size_t i = 0; i < values.size(); ++i) {
    StoreValue(settings, defaults, i, values[i], path, notes);
  }
  return error;
}

}  // namespace tarnway
