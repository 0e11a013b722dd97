/*
 * Stores settings values as line pairs in which position alone ties a value to its description.
 * Reading feeds one TextReader until the lengths run out or a read fails, while writing builds the
 * whole list in memory before StoreTextFile gets it.
 */
#include "config/value_lines.h"

#include <memory>

#include "common/text_file.h"
#include "common/text_file_replace.h"

namespace tarnway {

bool ReadValueLines(FileSystem& fs, const std::string& path,
                    std::span<const std::size_t> lengths, std::vector<std::string>* values,
                    Status* error) {
  values->clear();
  Status ignored;
  if (error == nullptr) error = &ignored;
  std::unique_ptr<File> file;
  *error = fs.Open(path, OpenMode::kRead, &file);
  if (*error != kOk) return false;
  {
    TextReader reader(*file);
    std::string line;
    for (const std::size_t length : lengths) {
      reader.ReadLine(&line);  // the description
      reader.ReadLine(&line, length);
      // Tested before the push, so a value cut short by a failed read is dropped; the plain end of
      // the file is no error and pushes an empty value.
      if (reader.status() != kOk) break;
      values->push_back(line);
    }
    *error = reader.status();
  }
  file->Close().IgnoreError();  // read only: nothing of it is lost
  return true;
}

Status WriteValueLines(FileSystem& fs, const std::string& path, const std::string& temp_path,
                       std::span<const char* const> descriptions,
                       const std::vector<std::string>& values) {
  std::vector<std::string> lines;
  lines.reserve(2 * values.size());
  // The shorter sequence decides: four values with three descriptions give three pairs, six lines.
  for (std::size_t i = 0; i < values.size() && i < descriptions.size(); ++i) {
    lines.emplace_back(descriptions[i]);
    lines.push_back(values[i]);
  }
  return StoreTextFile(fs, path, temp_path, lines);
}

}  // namespace tarnway
