/*
 * Both public functions run the same steps: WriteAll puts the lines under the temporary name, and
 * only a kOk from it lets the rename go ahead, so a failed write never reaches the old file. They
 * differ only in the rename.
 */
#include "common/text_file_replace.h"

#include <memory>

#include "common/durable_replace.h"
#include "common/text_file.h"

namespace tarnway {

namespace {

Status WriteAll(FileSystem& fs, const std::string& name,
                const std::vector<std::string>& lines) {
  std::unique_ptr<File> file;
  Status status = fs.Open(name, OpenMode::kCreate, &file);
  if (status != kOk) return status;
  {
    TextWriter writer(*file);
    for (const std::string& line : lines) writer.WriteLine(line);
    // WriteLine reports no error and the destructor drops its own, so this flush is what brings a
    // failed write to the caller.
    status = writer.Flush();
  }
  const Status closed = file->Close();
  // The file is closed even after a failed flush, whose status comes first.
  return status != kOk ? status : closed;
}

}  // namespace

Status ReplaceTextFile(FileSystem& fs, const std::string& path,
                       const std::string& temp_path,
                       const std::vector<std::string>& lines) {
  Status status = WriteAll(fs, temp_path, lines);
  if (status == kOk) status = fs.Replace(temp_path, path);
  // The failure is the one returned; a temporary file that cannot be removed
  // is written over by the next attempt.
  if (status != kOk) fs.Remove(temp_path).IgnoreError();
  return status;
}

Status StoreTextFile(FileSystem& fs, const std::string& path, const std::string& temp_path,
                     const std::vector<std::string>& lines) {
  Status status = WriteAll(fs, temp_path, lines);
  if (status == kOk) status = ReplaceDurably(fs, temp_path, path);
  // As above.
  if (status != kOk) fs.Remove(temp_path).IgnoreError();
  return status;
}

}  // namespace tarnway
