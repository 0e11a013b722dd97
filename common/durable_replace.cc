/*
 * Opens `from` for reading and hands it to the second overload, which syncs, closes, renames and
 * syncs the directory, in that order, stopping at a failed step.
 */
#include "common/durable_replace.h"

#include <memory>
#include <utility>

#include "common/file_helpers.h"

namespace tarnway {

Status ReplaceDurably(FileSystem& fs, const std::string& from, const std::string& to) {
  std::unique_ptr<File> file;
  RETURN_IF_ERROR(fs.Open(from, OpenMode::kRead, &file));
  return ReplaceDurably(fs, std::move(file), from, to);
}

Status ReplaceDurably(FileSystem& fs, std::unique_ptr<File> from_file, const std::string& from,
                      const std::string& to) {
  const Status synced = from_file->Sync();
  // Closed even after a failed sync, whose status still comes first.
  const Status closed = from_file->Close();
  if (synced != kOk) return synced;
  if (closed != kOk) return closed;
  RETURN_IF_ERROR(fs.Replace(from, to));
  return fs.SyncDirectory(DirectoryOf(to));
}

}  // namespace tarnway
