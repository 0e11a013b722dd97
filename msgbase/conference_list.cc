#include "msgbase/conference_list.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <set>

#include "common/text.h"
#include "common/text_file.h"
#include "common/text_file_replace.h"

namespace tarnway {

namespace {

constexpr std::size_t kHeaderLines = 11;
constexpr std::size_t kLineMax = 255;
// Conference numbers are 16-bit.
constexpr std::int32_t kMaxConference = 65535;

// The conference number an index file's name gives: its name before the
// first dot, all digits (001.NDX is conference 1). PERSONAL.NDX and other
// names give none.
std::optional<std::int32_t> IndexConference(const std::string& file_name) {
  const std::string key = file_name.substr(0, file_name.find('.'));
  if (key.empty() || key.size() > 5) return std::nullopt;
  std::int32_t number = 0;
  for (char c : key) {
    if (c < '0' || c > '9') return std::nullopt;
    number = number * 10 + (c - '0');
  }
  if (number > kMaxConference) return std::nullopt;
  return number;
}

// CONTROL.DAT as three parts: the 11 header lines, the pairs line 11
// claims, and the lines after them.
struct ControlLines {
  std::vector<std::string> header;
  std::vector<ListedConference> conferences;
  std::vector<std::string> rest;
};

Status ReadControlLines(Env& env, const std::string& path, ControlLines* lines,
                        bool keep_rest) {
  std::unique_ptr<File> file;
  RETURN_IF_ERROR(env.fs.Open(path, OpenMode::kRead, &file));
  TextReader reader(*file);
  lines->header.resize(kHeaderLines);
  for (std::string& line : lines->header) reader.ReadLine(&line, kLineMax);
  const std::int32_t last = TextToInt(lines->header.back());
  for (std::int32_t i = 0; i <= last && i <= kMaxConference && !reader.AtEnd(); ++i) {
    ListedConference pair;
    reader.ReadLine(&pair.number, kLineMax);
    reader.ReadLine(&pair.name, kLineMax);
    lines->conferences.push_back(std::move(pair));
  }
  std::string line;
  while (keep_rest && !reader.AtEnd()) {
    reader.ReadLine(&line, kLineMax);
    lines->rest.push_back(line);
  }
  const Status read = reader.status();
  const Status closed = file->Close();
  return read != kOk ? read : closed;
}

}  // namespace

Status ReadConferenceList(Env& env, const std::string& path,
                          std::vector<ListedConference>* conferences) {
  conferences->clear();
  ControlLines lines;
  const Status status = ReadControlLines(env, path, &lines, false);
  if (status == kFileNotFound) return kOk;
  if (status == kOk) *conferences = std::move(lines.conferences);
  return status;
}

Status ListIndexedConferences(Env& env, const std::string& work_dir,
                              const std::vector<ListedConference>& stored) {
  const std::string path = work_dir + "CONTROL.DAT";
  ControlLines lines;
  RETURN_IF_ERROR(ReadControlLines(env, path, &lines, true));

  std::set<std::int32_t> listed;
  for (const ListedConference& c : lines.conferences) listed.insert(TextToInt(c.number));
  std::vector<std::string> indexes;
  RETURN_IF_ERROR(env.fs.Find(work_dir + "*.NDX", &indexes));
  std::set<std::int32_t> unlisted;
  for (const std::string& name : indexes) {
    const std::optional<std::int32_t> number = IndexConference(name);
    if (number && !listed.contains(*number)) unlisted.insert(*number);
  }
  if (unlisted.empty()) return kOk;

  // Those the stored list names first, in its order, then the rest.
  std::vector<ListedConference> added;
  for (const ListedConference& c : stored) {
    if (unlisted.erase(TextToInt(c.number)) != 0) added.push_back(c);
  }
  for (std::int32_t number : unlisted) {
    added.push_back({std::to_string(number), "Conference " + std::to_string(number)});
  }

  std::vector<std::string> out(lines.header.begin(), lines.header.end() - 1);
  // Line 11: the number of conferences listed, minus one.
  out.push_back(std::to_string(lines.conferences.size() + added.size() - 1));
  for (const auto* list : {&lines.conferences, &added}) {
    for (const ListedConference& c : *list) {
      out.push_back(c.number);
      out.push_back(c.name);
    }
  }
  out.insert(out.end(), lines.rest.begin(), lines.rest.end());
  return ReplaceTextFile(env.fs, path, work_dir + "CONTROL.TMP", out);
}

}  // namespace tarnway
