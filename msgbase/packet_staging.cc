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

// The files that the import reads and restore erases, not restores.
constexpr std::size_t kImportInputs = 3;  // MESSAGES.TMP, HEADERS.TMP, VOTING.TMP
// The files CONTROL.DAT names, last.
constexpr std::size_t kTextFiles = 3;  // WELCOME.TMP, NEWS.TMP, GOODBYE.TMP

// Every other file of the packet (TOREADER.EXT, VOTING.DAT, ...) lies under
// its own name behind this mark while the database is unpacked.
constexpr char kAsideMark = '~';
constexpr const char* kAsidePattern = "~*.*";

// True for a name that staging gives a packet file; right after the known
// files are staged, a file under such a name is one of them.
bool IsStagedName(const std::vector<StagedFile>& files, std::string_view name) {
  for (const StagedFile& file : files) {
    if (SameName(name, file.staged_name)) return true;
  }
  return WildcardMatch("*.IDX", name) || WildcardMatch("TLT*.*", name) ||
         WildcardMatch(kAsidePattern, name);
}

// The single files of a packet with their staged names, in staging order:
// the files the format names and the pointer file, then the text files
// CONTROL.DAT names. Every staged name is one of its own, whatever the
// packet calls its files: the pointer's is not BbsId.TMP, which for a BBS
// named NEWS or PERSONAL is the news file's staged name or the import's
// scratch list, and for one whose id begins with BLT a bulletin's name.
// Each file is staged by one entry: a text file name that an entry before
// it takes (a news file NEWFILES.DAT, staged as the new-files listing),
// that is itself a staged name (a news file WELCOME.TMP, where the welcome
// file lies staged), or that is no packet text file's (IsPacketTextFileName)
// names no file.
std::vector<StagedFile> SingleFiles(const PacketInfo& packet) {
  std::vector<StagedFile> files = {
      {"MESSAGES.DAT", "MESSAGES.TMP"},
      {"HEADERS.DAT", "HEADERS.TMP"},
      {"VOTING.DAT", "VOTING.TMP"},
      {"DOOR.ID", "DOOR.TMP"},
      {"CONTROL.DAT", "CONTROL.TMP"},
      {"NEWFILES.DAT", "NEWFILES.TMP"},
      {"SESSION.TXT", "SESSION.TMP"},
      {PointerFileName(packet.BbsId), "POINTER.TMP"},
      {packet.WelcomeFile, "WELCOME.TMP"},
      {packet.NewsFile, "NEWS.TMP"},
      {packet.GoodbyeFile, "GOODBYE.TMP"},
  };
  for (std::size_t i = files.size() - kTextFiles; i < files.size(); ++i) {
    std::string& name = files[i].packet_name;
    bool named = IsPacketTextFileName(name) && !IsStagedName(files, name);
    for (std::size_t j = 0; j < i && named; ++j) named = !SameName(name, files[j].packet_name);
    if (!named) name.clear();
  }
  return files;
}

// The files whose names look like staged ones and are their own through the
// import: the pointer of a BBS whose id begins with TLT or ~, and the
// readers' marks of the stored base (~OLD.RED, TLTNET.XTI).
bool KeepsItsName(std::string_view name, const PacketInfo& packet) {
  return SameName(name, PointerFileName(packet.BbsId)) || IsReadMarksName(name);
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

// The scratch names of the import, the listings and the read marks besides
// the staged names.
constexpr const char* kScratchPatterns[] = {
    "*.IDX",       "TLT*.*",       "TEMP.NDX",     "PERSONAL.TMP", "NEWFILES.TM2",
    "HEADERS.TM2", "VOTING.TM2",   "READMARK.TMP", "READMARK.OLD", kAsidePattern};

// Erases whatever lies under a staged or scratch name but the files that
// keep their names. Right after the packet is unpacked such a file is the
// packet's own (an interrupted run's went with its run file), and it cannot
// be kept: it would be imported in place of a staged file, or stored in the
// base and unpacked over a staged file of the next packet. Over a stored
// base unpacked onto the staged packet, they are the staged packet.
Status ClearStagedNames(FileSystem& fs, const std::string& work_dir, const PacketInfo& packet,
                        std::string_view old_replies_key) {
  FirstError first;
  for (const StagedFile& file : SingleFiles(packet)) {
    first.Note(EraseFiles(fs, work_dir + file.staged_name));
  }
  for (const char* pattern : kScratchPatterns) {
    for (const std::string& name : Found(fs, work_dir + pattern, first)) {
      if (!KeepsItsName(name, packet)) first.Note(EraseFiles(fs, work_dir + name));
    }
  }
  if (IsSafeBbsId(old_replies_key)) {
    first.Note(EraseFiles(fs, work_dir + std::string(old_replies_key) + ".TMP"));
  }
  return first.status();
}

}  // namespace

Status StagePacketFiles(Env& env, const std::string& work_dir, const PacketInfo& packet,
                        std::string_view old_replies_key, const NameFilter& left_alone) {
  FileSystem& fs = env.fs;
  const auto stays = [&](std::string_view name) { return left_alone && left_alone(name); };
  FirstError first;
  first.Note(ClearStagedNames(fs, work_dir, packet, old_replies_key));

  // The packet's own read marks go, and its indexes take their staged
  // names, before any file is staged by the name CONTROL.DAT gives it or as
  // a bulletin: the marks BLTNET.RED of a BBS whose id begins with BLT would
  // come back over the base's own. Only the stored base's marks are carried
  // to the merged base: the packet's own describe the packet alone and would
  // mark the wrong messages of the merged base.
  for (const MarksFormat* format : kMarksFormats) {
    for (const std::string& name : Found(fs, work_dir + format->pattern, first)) {
      if (!stays(name)) first.Note(EraseFiles(fs, work_dir + name));
    }
  }
  // Under the names of the base: 0001.ndx, as ENiGMA names conference 1's,
  // is 001.IDX.
  first.Note(GiveIndexesTheirNames(fs, work_dir, ".IDX"));
  const std::vector<StagedFile> files = SingleFiles(packet);
  for (const StagedFile& file : files) {
    if (file.packet_name.empty() || stays(file.packet_name)) continue;
    // Renamed without asking first whether it is there: a search that fails
    // would take the packet's file for a missing one, and the base would be
    // stored without it. Only a file that is surely not there is skipped.
    const Status moved = fs.Rename(work_dir + file.packet_name, work_dir + file.staged_name);
    if (moved != kFileNotFound) first.Note(moved);
  }
  for (const std::string& name : Found(fs, work_dir + "BLT*.*", first)) {
    if (!stays(name)) first.Note(fs.Rename(work_dir + name, work_dir + WithFirstLetter(name, 'T')));
  }
  // Whatever else the packet carries: the database's older copy must not
  // take its place.
  for (const std::string& name : Found(fs, work_dir + "*.*", first)) {
    if (IsStagedName(files, name) || stays(name)) continue;
    first.Note(fs.Rename(work_dir + name, work_dir + kAsideMark + name));
  }
  // A pointer file whose own name is a staged one (TLTNET.PTR) comes with
  // the stored base, which would be unpacked over a packet file staged under
  // that name (the bulletin BLTNET.PTR). There is no sound staging then.
  const std::string pointer = PointerFileName(packet.BbsId);
  if (!pointer.empty() && IsStagedName(files, pointer)) {
    bool taken = false;
    first.Note(FileExists(fs, work_dir + pointer, &taken));
    if (taken) first.Note(kInvalidData);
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

  // The pointer file and the base's read marks keep their names, whatever
  // they look like.
  for (const std::string& name : Found(fs, work_dir + "TLT*.*", first)) {
    if (KeepsItsName(name, packet)) continue;
    first.Note(fs.Replace(work_dir + name, work_dir + WithFirstLetter(name, 'B')));
  }
  for (const std::string& name : Found(fs, work_dir + kAsidePattern, first)) {
    if (KeepsItsName(name, packet)) continue;
    first.Note(fs.Replace(work_dir + name, work_dir + name.substr(1)));
  }
  first.Note(EraseFiles(fs, work_dir + "*.IDX"));
  return first.status();
}

Status DiscardStagedPacketFiles(Env& env, const std::string& work_dir, const PacketInfo& packet,
                                std::string_view old_replies_key) {
  return ClearStagedNames(env.fs, work_dir, packet, old_replies_key);
}

}  // namespace tarnway
