#include "run/work_directory.h"

#include <memory>
#include <vector>

#include "platform/wildcard.h"

namespace tarnway {

namespace {

bool IsRunMark(const DirectoryEntry& entry) {
  return (entry.ordinary && SameName(entry.name, kRunFile)) ||
         (entry.directory && SameName(entry.name, kPackingDirectory));
}

Status CreateEmptyFile(FileSystem& fs, const std::string& name) {
  std::unique_ptr<File> file;
  RETURN_IF_ERROR(fs.Open(name, OpenMode::kCreate, &file));
  return file->Close();
}

}  // namespace

Status ImportWorkDirectory::Begin(std::string* foreign) {
  foreign->clear();
  std::vector<DirectoryEntry> entries;
  // What is there decides everything below: a directory that cannot be
  // listed is no directory to import into (left to the unpacker, it would
  // fail there in the unpacker's words, or be made by it and imported into
  // without the run file).
  RETURN_IF_ERROR(env_.fs.ListDirectory(work_dir_, &entries));
  bool interrupted = false;
  for (const DirectoryEntry& entry : entries) interrupted = interrupted || IsRunMark(entry);
  // Only files are ever an import's own: a directory there is someone
  // else's, whatever else the directory holds.
  for (const DirectoryEntry& entry : entries) {
    if (IsRunMark(entry) || (entry.ordinary && markers_.Matches(entry.name))) continue;
    if (!interrupted || entry.directory) {
      *foreign = entry.name;
      return kInvalidData;
    }
  }
  if (interrupted) {
    // Links first (an unpack that was killed may have left one), then
    // whatever else stands there: files, hidden ones among them.
    RETURN_IF_ERROR(env_.fs.RemoveSymlinks(work_dir_));
    RETURN_IF_ERROR(env_.fs.ListDirectory(work_dir_, &entries));
    for (const DirectoryEntry& entry : entries) {
      if (IsRunMark(entry) || (entry.ordinary && markers_.Matches(entry.name))) continue;
      if (const Status status = env_.fs.Remove(work_dir_ + entry.name); status != kOk) {
        *foreign = entry.name;
        return status;
      }
    }
  }
  RETURN_IF_ERROR(CreateEmptyFile(env_.fs, work_dir_ + kRunFile));
  // A packing that was interrupted: its stand-in goes once the run file is
  // back.
  const Status removed = env_.fs.RemoveDirectory(work_dir_ + kPackingDirectory);
  return removed == kPathNotFound ? kOk : removed;
}

bool ImportWorkDirectory::LeftAlone(std::string_view name) const {
  return SameName(name, kRunFile) || markers_.Matches(name);
}

Status ImportWorkDirectory::BeginPacking() {
  RETURN_IF_ERROR(env_.fs.MakeDirectory(work_dir_ + kPackingDirectory));
  return env_.fs.Remove(work_dir_ + kRunFile);
}

Status ImportWorkDirectory::EndPacking() {
  RETURN_IF_ERROR(CreateEmptyFile(env_.fs, work_dir_ + kRunFile));
  return env_.fs.RemoveDirectory(work_dir_ + kPackingDirectory);
}

Status ImportWorkDirectory::End() {
  const Status status = env_.fs.Remove(work_dir_ + kRunFile);
  return status == kFileNotFound ? kOk : status;
}

void ImportWorkDirectory::Abandon() {
  std::vector<DirectoryEntry> entries;
  if (env_.fs.ListDirectory(work_dir_, &entries) != kOk) return;
  for (const DirectoryEntry& entry : entries) {
    if (!IsRunMark(entry) && !(entry.ordinary && markers_.Matches(entry.name))) return;
  }
  // A run file that stays makes the next run clear a directory that holds
  // nothing of the import's: no harm.
  End().IgnoreError();
}

}  // namespace tarnway
