#include "msgbase/packet_staging.h"

#include <vector>

#include "common/file_helpers.h"
#include "common/packet_names.h"
#include "msgbase/index_names.h"
#include "msgbase/read_marks.h"
#include "platform/wildcard.h"

namespace tarnway {

namespace {

struct StagedFile {
  std::string packet_name;  // empty: the packet gives no usable name
  std::string staged_name;
};

// The single files of a packet with their staged names, in staging order.
// A name from CONTROL.DAT that could reach outside the work directory, or
// act as a wildcard, names no file and is left out.
std::vector<StagedFile> SingleFiles(const PacketInfo& packet) {
  auto usable = [](const std::string& name) {
    return IsSafePacketFileName(name) ? name : std::string();
  };
  std::vector<StagedFile> files = {
      {"MESSAGES.DAT", "MESSAGES.TMP"},
      {"HEADERS.DAT", "HEADERS.TMP"},
      {"VOTING.DAT", "VOTING.TMP"},
      {"DOOR.ID", "DOOR.TMP"},
      {"CONTROL.DAT", "CONTROL.TMP"},
      {usable(packet.WelcomeFile), "WELCOME.TMP"},
      {usable(packet.NewsFile), "NEWS.TMP"},
      {usable(packet.GoodbyeFile), "GOODBYE.TMP"},
      {"NEWFILES.DAT", "NEWFILES.TMP"},
      {"SESSION.TXT", "SESSION.TMP"},
  };
  if (IsSafeBbsId(packet.BbsId)) files.push_back({packet.BbsId + ".PTR", packet.BbsId + ".TMP"});
  return files;
}

std::string WithFirstLetter(std::string name, char letter) {
  if (!name.empty()) name[0] = letter;
  return name;
}

// What a search finds, its failure noted in `first`: a search that fails
// finds nothing, and the failure is what the whole reports.
std::vector<std::string> Found(FileSystem& fs, const std::string& pattern, FirstError& first) {
  std::vector<std::string> names;
  first.Note(fs.Find(pattern, &names));
  return names;
}

// The files that the import reads and restore erases, not restores.
constexpr std::size_t kImportInputs = 3;  // MESSAGES.TMP, HEADERS.TMP, VOTING.TMP

// Every other file of the packet (TOREADER.EXT, VOTING.DAT, ...) lies under
// its own name behind this mark while the database is unpacked.
constexpr char kAsideMark = '~';
constexpr const char* kAsidePattern = "~*.*";

// True for a name that staging gives a packet file; right after the known
// files are staged, a file under such a name is one of them.
bool IsStagedName(const std::vector<StagedFile>& files, const std::string& name) {
  for (const StagedFile& file : files) {
    if (SameName(name, file.staged_name)) return true;
  }
  return WildcardMatch("*.IDX", name) || WildcardMatch("TLT*.*", name);
}

// The scratch names besides the staged single files.
constexpr const char* kScratchPatterns[] = {
    "*.IDX",       "TLT*.*",       "TEMP.NDX",     "PERSONAL.TMP", "NEWFILES.TM2",
    "HEADERS.TM2", "VOTING.TM2",   "READMARK.TMP", "READMARK.OLD", kAsidePattern};

// Names that only staging, the import and the new-files listing write. Right
// after a packet is unpacked none of them belongs to the packet or to the
// database, so whatever lies under them is left from an interrupted run.
Status RemoveLeftovers(FileSystem& fs, const std::string& work_dir, const PacketInfo& packet,
                       std::string_view old_replies_key) {
  FirstError first;
  for (const StagedFile& file : SingleFiles(packet)) {
    first.Note(EraseFiles(fs, work_dir + file.staged_name));
  }
  for (const char* pattern : kScratchPatterns) first.Note(EraseFiles(fs, work_dir + pattern));
  if (IsSafeBbsId(old_replies_key)) {
    first.Note(EraseFiles(fs, work_dir + std::string(old_replies_key) + ".TMP"));
  }
  return first.status();
}

}  // namespace

Status StagePacketFiles(Env& env, const std::string& work_dir, const PacketInfo& packet,
                        std::string_view old_replies_key, const NameFilter& left_alone) {
  FileSystem& fs = env.fs;
  FirstError first;
  first.Note(RemoveLeftovers(fs, work_dir, packet, old_replies_key));

  // The packet's own read marks go, and its indexes take their staged
  // names, before any file is staged by the name CONTROL.DAT gives it or as
  // a bulletin: a welcome file named 001.NDX, or the marks BLTNET.RED of a
  // BBS whose id begins with BLT, would come back over the base's own.
  // Only the stored base's marks are carried to the merged base: the
  // packet's own describe the packet alone and would mark the wrong
  // messages of the merged base.
  for (const MarksFormat* format : kMarksFormats) {
    for (const std::string& name : Found(fs, work_dir + format->pattern, first)) {
      if (!(left_alone && left_alone(name))) first.Note(EraseFiles(fs, work_dir + name));
    }
  }
  // Under the names of the base: 0001.ndx, as ENiGMA names conference 1's,
  // is 001.IDX.
  first.Note(GiveIndexesTheirNames(fs, work_dir, ".IDX"));
  const std::vector<StagedFile> files = SingleFiles(packet);
  for (const StagedFile& file : files) {
    // A name CONTROL.DAT gives that is itself a staged name would move a
    // file staged before it (a news file named WELCOME.TMP).
    if (file.packet_name.empty() || IsStagedName(files, file.packet_name)) continue;
    // Renamed without asking first whether it is there: a search that fails
    // would take the packet's file for a missing one, and the base would be
    // stored without it. Only a file that is surely not there is skipped.
    const Status moved = fs.Rename(work_dir + file.packet_name, work_dir + file.staged_name);
    if (moved != kFileNotFound) first.Note(moved);
  }
  for (const std::string& name : Found(fs, work_dir + "BLT*.*", first)) {
    first.Note(fs.Rename(work_dir + name, work_dir + WithFirstLetter(name, 'T')));
  }
  // Whatever else the packet carries: the database's older copy must not
  // take its place.
  for (const std::string& name : Found(fs, work_dir + "*.*", first)) {
    if (IsStagedName(files, name) || (left_alone && left_alone(name))) continue;
    first.Note(fs.Rename(work_dir + name, work_dir + kAsideMark + name));
  }
  return first.status();
}

Status RestorePacketFiles(Env& env, const std::string& work_dir, const PacketInfo& packet) {
  FileSystem& fs = env.fs;
  FirstError first;
  std::vector<StagedFile> files = SingleFiles(packet);
  for (std::size_t i = 0; i < kImportInputs; ++i) {
    first.Note(EraseFiles(fs, work_dir + files[i].staged_name));
  }
  files.erase(files.begin(), files.begin() + kImportInputs);
  for (const StagedFile& file : files) {
    if (file.packet_name.empty()) continue;
    const std::string staged = work_dir + file.staged_name;
    bool staged_exists = false;
    first.Note(FileExists(fs, staged, &staged_exists));
    if (!staged_exists) continue;
    first.Note(fs.Replace(staged, work_dir + file.packet_name));
  }

  for (const std::string& name : Found(fs, work_dir + "TLT*.*", first)) {
    first.Note(fs.Replace(work_dir + name, work_dir + WithFirstLetter(name, 'B')));
  }
  for (const std::string& name : Found(fs, work_dir + kAsidePattern, first)) {
    first.Note(fs.Replace(work_dir + name, work_dir + name.substr(1)));
  }
  first.Note(EraseFiles(fs, work_dir + "*.IDX"));
  return first.status();
}

Status DiscardStagedPacketFiles(Env& env, const std::string& work_dir, const PacketInfo& packet,
                                std::string_view old_replies_key) {
  return RemoveLeftovers(env.fs, work_dir, packet, old_replies_key);
}

}  // namespace tarnway
