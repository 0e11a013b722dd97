/*
 * Turns index file names into conference numbers and back, and renames a directory's index files
 * to match. A name is cut to its key, the key is parsed as a number and the number is formatted
 * again, so 0001.ndx and 1.NDX both become 001 plus the extension.
 */
#include "msgbase/index_names.h"

#include <cstdio>
#include <vector>

#include "common/file_helpers.h"
#include "platform/wildcard.h"

namespace tarnway {

std::string ConferenceKey(std::string_view file_name) {
  return std::string(file_name.substr(0, file_name.find('.')));
}

std::string ConferenceIndexName(std::uint16_t number, std::string_view extension) {
  char digits[8];
  std::snprintf(digits, sizeof digits, "%03u", static_cast<unsigned>(number));
  return std::string(digits).append(extension);
}

std::string ConferenceKeyOf(std::uint16_t number) {
  return ConferenceKey(ConferenceIndexName(number));
}

std::optional<std::uint16_t> ConferenceNumberOf(std::string_view key) {
  if (key.empty()) return std::nullopt;
  std::uint32_t number = 0;
  for (char c : key) {
    if (c < '0' || c > '9') return std::nullopt;
    number = number * 10 + static_cast<std::uint32_t>(c - '0');
    // Checked after each digit, so the value stays below 655360 and cannot wrap, however long the
    // key is.
    if (number > 0xFFFF) return std::nullopt;
  }
  return static_cast<std::uint16_t>(number);
}

std::string CanonicalIndexName(std::string_view file_name, std::string_view extension) {
  const std::string key = ConferenceKey(file_name);
  if (const std::optional<std::uint16_t> number = ConferenceNumberOf(key)) {
    return ConferenceIndexName(*number, extension);
  }
  return key + std::string(extension);
}

Status GiveIndexesTheirNames(FileSystem& fs, const std::string& work_dir,
                             std::string_view extension) {
  std::vector<std::string> names;
  RETURN_IF_ERROR(fs.Find(work_dir + "*.NDX", &names));
  for (const std::string& name : names) {
    const std::string named = CanonicalIndexName(name, extension);
    // Without this skip, an index that already bears its name would count as taken, be appended to
    // itself and then removed.
    if (SameName(named, name)) continue;
    bool taken = false;
    RETURN_IF_ERROR(FileExists(fs, work_dir + named, &taken));
    if (!taken) {
      RETURN_IF_ERROR(fs.Rename(work_dir + name, work_dir + named));
      continue;
    }
    RETURN_IF_ERROR(AppendFile(fs, work_dir + name, work_dir + named));
    // Reached only once the append has succeeded; until then the source keeps its records.
    RETURN_IF_ERROR(fs.Remove(work_dir + name));
  }
  return kOk;
}

}  // namespace tarnway
