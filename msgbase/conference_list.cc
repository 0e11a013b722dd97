/*
 * Reads the conference list of a CONTROL.DAT and brings the one in the work directory up to date
 * with the index files there. ListIndexedConferences corrects the old-replies number, collects the
 * numbers of *.NDX files not yet listed, names them from the stored list where it can, and
 * rewrites the file only when something changed.
 */
#include "msgbase/conference_list.h"

#include <cstdint>
#include <optional>
#include <set>
#include <utility>

#include "common/text.h"
#include "common/text_file_replace.h"
#include "msgbase/index_names.h"

namespace tarnway {

Status ReadConferenceList(Env& env, const std::string& path,
                          std::vector<ListedConference>* conferences) {
  // Cleared first, so a missing file, which counts as success, gives an empty list and a failed
  // read leaves no stale entries.
  conferences->clear();
  ControlDat control;
  const Status status = ReadControlDat(env.fs, path, &control);
  if (status == kFileNotFound) return kOk;
  if (status == kOk) *conferences = std::move(control.conferences);
  return status;
}

Status ListIndexedConferences(Env& env, const std::string& work_dir,
                              const std::vector<ListedConference>& stored,
                              const std::string& old_replies_key) {
  const std::string path = work_dir + "CONTROL.DAT";
  ControlDat control;
  RETURN_IF_ERROR(ReadControlDat(env.fs, path, &control));

  // The old-replies conference took its number once the stored base's
  // conferences were known.
  bool renumbered = false;
  if (const std::optional<std::uint16_t> old_replies = ConferenceNumberOf(old_replies_key);
      old_replies && !control.conferences.empty() &&
      control.conferences.front().name == "O_REPLIES" &&
      control.conferences.front().number != std::to_string(*old_replies)) {
    control.conferences.front().number = std::to_string(*old_replies);
    renumbered = true;
  }

  // Built after the renumbering, so the old-replies index counts as listed under its new number.
  std::set<std::int32_t> listed;
  for (const ListedConference& c : control.conferences) listed.insert(TextToInt(c.number));
  std::vector<std::string> indexes;
  RETURN_IF_ERROR(env.fs.Find(work_dir + "*.NDX", &indexes));
  std::set<std::int32_t> unlisted;
  for (const std::string& name : indexes) {
    const std::optional<std::uint16_t> number = ConferenceNumberOf(ConferenceKey(name));
    if (number && !listed.contains(*number)) unlisted.insert(*number);
  }
  if (unlisted.empty() && !renumbered) return kOk;

  // Those the stored list names first, in its order, then the rest; the
  // stored old-replies pair is this run's O_REPLIES, listed already.
  std::vector<ListedConference> added;
  for (const ListedConference& c : stored) {
    // The erase both tests and removes, so a number stored twice is added once.
    if (c.name != "O_REPLIES" && unlisted.erase(TextToInt(c.number)) != 0) added.push_back(c);
  }
  for (std::int32_t number : unlisted) {
    added.push_back({std::to_string(number), "Conference " + std::to_string(number)});
  }

  // The last header line is left off, as the new count replaces it: 3 conferences listed and 2
  // added give "4". The early return above leaves at least one conference here, so the subtraction
  // cannot wrap.
  std::vector<std::string> out(control.header.begin(), control.header.end() - 1);
  // Line 11: the number of conferences listed, minus one.
  out.push_back(std::to_string(control.conferences.size() + added.size() - 1));
  for (const auto* list : {&control.conferences, &added}) {
    for (const ListedConference& c : *list) {
      out.push_back(c.number);
      out.push_back(c.name);
    }
  }
  out.insert(out.end(), control.trailing.begin(), control.trailing.end());
  return ReplaceTextFile(env.fs, path, work_dir + "CONTROL.TMP", out);
}

}  // namespace tarnway
