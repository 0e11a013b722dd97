/*
 * Takes each step only when the one before it succeeded, and returns the first failure. The
 * overload that is given names alone opens `from` and hands the file to the other, which does all
 * the rest.
 */
#include "common/durable_replace.h"

#include <memory>
#include <utility>

#include "common/file_helpers.h"

namespace tarnway {

Status ReplaceDurably(FileSystem& fs, const std::string& from, const std::string& to) {
  std::unique_ptr<File> file;
  if (const Status opened = fs.Open(from, OpenMode::kRead, &file); opened != kOk) return opened;
  return ReplaceDurably(fs, std::move(file), from, to);
}

Status ReplaceDurably(FileSystem& fs, std::unique_ptr<File> from_file, const std::string& from,
                      const std::string& to) {
  const Status synced = from_file->Sync();
  // The file is closed even after a failed sync, whose status then takes precedence.
  const Status closed = from_file->Close();
  if (synced != kOk) return synced;
  if (closed != kOk) return closed;
  if (const Status replaced = fs.Replace(from, to); replaced != kOk) return replaced;
  return fs.SyncDirectory(DirectoryOf(to));
}

}  // namespace tarnway
