#include "listings/new_files_listing.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>

#include "common/console_prompts.h"
#include "common/dates.h"
#include "common/file_helpers.h"
#include "common/text_file.h"

namespace tarnway {

namespace {

constexpr std::size_t kMaxLine = 255;

// The names of the entries kept so far: 2,000 fixed slots of a length and 12
// characters, filled in order and searched linearly. A longer name is cut to
// 12 characters, both when it is recorded and when it is looked for.
class NameList {
 public:
  static constexpr int kCapacity = 2000;
  static constexpr std::size_t kWidth = 12;

  bool Contains(std::string_view name) const {
    name = name.substr(0, kWidth);
    for (int i = 0; i < count_; ++i) {
      const Slot& slot = slots_[i];
      // An empty name (an entry line without a blank) may have no data
      // pointer at all, which memcmp must not be handed.
      if (slot.length == name.size() &&
          (name.empty() || std::memcmp(slot.text, name.data(), name.size()) == 0)) {
        return true;
      }
    }
    return false;
  }

  // Does nothing once the list is full.
  void Add(std::string_view name) {
    if (count_ == kCapacity) return;
    name = name.substr(0, kWidth);
    Slot& slot = slots_[count_++];
    slot.length = static_cast<std::uint8_t>(name.size());
    if (!name.empty()) std::memcpy(slot.text, name.data(), name.size());
  }

 private:
  struct Slot {
    std::uint8_t length;
    char text[kWidth];
  };
  Slot slots_[kCapacity];
  int count_ = 0;
};

// An entry line holds its date MM-DD-YY in columns 24 to 31 (counting from 1).
bool IsEntryLine(std::string_view line) {
  return line.size() >= 31 && line[25] == '-' && line[28] == '-';
}

struct KeepRule {
  std::int32_t today;
  std::int32_t purge_days;
};

// Applies the date window and the one-entry-per-file rule to an entry line,
// recording the file's name when the entry is kept.
bool KeepEntry(std::string_view line, const KeepRule& rule, NameList& names) {
  const std::int32_t day = DayNumber(WithCentury(line.substr(23, 8)));
  // The sum is taken wide, so that a huge purge limit means "keep", not a
  // wrapped negative sum that would drop every entry.
  if (static_cast<std::int64_t>(day) + rule.purge_days <= rule.today) return false;
  if (day > rule.today) return false;
  const std::size_t blank = line.find(' ');
  const std::string_view name =
      blank == std::string_view::npos ? std::string_view() : line.substr(0, blank);
  if (names.Contains(name)) return false;
  names.Add(name);
  return true;
}

// Copies the kept entries of one listing to `out`, line by line. The
// failure to open or read the listing, or to write `out`: the update then
// stops.
Status CopyKeptEntries(FileSystem& fs, const std::string& name, const KeepRule& rule,
                       NameList& names, TextWriter& out) {
  std::unique_ptr<File> file;
  RETURN_IF_ERROR(fs.Open(name, OpenMode::kRead, &file));
  Status status = kOk;
  {
    TextReader in(*file);
    std::string line;
    bool keeping = false;  // false before the first entry line, too
    while (in.ReadLine(&line, kMaxLine)) {
      if (IsEntryLine(line)) keeping = KeepEntry(line, rule, names);
      if (!keeping) continue;
      out.WriteLine(line);
      if (out.status() != kOk) {
        status = out.status();
        break;
      }
    }
    if (status == kOk) status = in.status();
  }
  file->Close().IgnoreError();  // read only: nothing of it is lost
  return status;
}

}  // namespace

Status UpdateNewFilesListing(Env& env, const BbsSettings& settings, const std::string& work_dir) {
  if (settings.FileDescMode != 'C') return kOk;

  std::unique_ptr<NameList> names(new (std::nothrow) NameList);
  if (!names) return kNotEnoughMemory;

  const std::string today = TodayDateText(env.clock);
  const KeepRule rule{DayNumber(today), settings.PurgeFileDescDays};
  const std::string stored = work_dir + "NEWFILES.DAT";
  const std::string packet = work_dir + "NEWFILES.TMP";
  const std::string merged = work_dir + "NEWFILES.TM2";
  bool have_stored = false;
  bool have_packet = false;
  RETURN_IF_ERROR(FileExists(env.fs, stored, &have_stored));
  RETURN_IF_ERROR(FileExists(env.fs, packet, &have_packet));
  if (!have_stored && !have_packet) return kOk;

  RETURN_IF_ERROR(WriteLine(env.console, "Updating New File(s) Listing..."));

  std::unique_ptr<File> file;
  RETURN_IF_ERROR(env.fs.Open(merged, OpenMode::kCreate, &file));
  Status status = kOk;
  {
    TextWriter out(*file);
    out.WriteLine("NEW FILE LISTING - CREATED BY TARNWAY");
    out.WriteLine("");
    out.WriteLine("LAST UPDATED: " + today);
    out.WriteLine("");
    out.WriteLine("");
    status = out.Flush();
    if (status == kOk && have_packet) status = CopyKeptEntries(env.fs, packet, rule, *names, out);
    if (status == kOk && have_stored) status = CopyKeptEntries(env.fs, stored, rule, *names, out);
    if (status == kOk) status = out.Flush();
  }
  CloseInto(file, &status);
  // A listing that could not be read, or a merge that could not be written
  // whole, fails the update with both listings as they were: going on, the
  // restore would put the packet's listing over the stored one.
  RETURN_IF_ERROR(status);

  // The merged listing takes the stored one's place in one rename; then the
  // packet's listing goes, or the restore would put it over the merged one.
  // A failure either way would lose listed files from the base.
  RETURN_IF_ERROR(env.fs.Replace(merged, stored));
  return have_packet ? EraseFiles(env.fs, packet) : kOk;
}

}  // namespace tarnway
