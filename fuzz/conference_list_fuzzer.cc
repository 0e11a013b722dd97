// The conference list of a stored CONTROL.DAT, and the conferences that the
// base's indexes name put back into the packet's CONTROL.DAT, with the
// old-replies conference under its number. Input: the stored CONTROL.DAT, the
// packet's CONTROL.DAT, the names of the index files in the work directory,
// one a line, and the old-replies key (5000 when absent).
#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "common/text.h"
#include "fuzz/fuzz_input.h"
#include "fuzz/reach.h"
#include "msgbase/conference_list.h"
#include "msgbase/index_names.h"
#include "platform/testing/test_env.h"
#include "platform/wildcard.h"

namespace tarnway::fuzz {
namespace {

void Run(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::string> parts = SplitFiles(data, size, 4);
  TestEnv t;
  t.fs.AddDirectory("w/");
  t.fs.AddDirectory("s/");
  t.fs.WriteFile("s/CONTROL.DAT", parts[0]);
  std::vector<ListedConference> stored;
  Check(ReadConferenceList(t.env, "s/CONTROL.DAT", &stored) == kOk,
        "a stored CONTROL.DAT in memory can be read");
  std::vector<ListedConference> none;
  Check(ReadConferenceList(t.env, "s/NOTHERE.DAT", &none) == kOk && none.empty(),
        "no stored CONTROL.DAT is an empty list");
  if (parts.size() < 2) return;

  t.fs.WriteFile("w/CONTROL.DAT", parts[1]);
  std::set<int> indexed;
  if (parts.size() > 2) {
    std::size_t start = 0;
    while (start < parts[2].size()) {
      std::size_t end = parts[2].find('\n', start);
      if (end == std::string::npos) end = parts[2].size();
      const std::string name = parts[2].substr(start, std::min<std::size_t>(end - start, 16));
      start = end + 1;
      // What a search for the indexes finds.
      if (!IsOrdinaryName(name) || name.find_first_of("/\\") != std::string::npos ||
          !WildcardMatch("*.NDX", name)) {
        continue;
      }
      t.fs.WriteFile("w/" + name, "");
      if (const auto number = ConferenceNumberOf(ConferenceKey(name))) indexed.insert(*number);
    }
  }
  const std::string key = parts.size() > 3 ? parts[3].substr(0, 8) : "5000";
  std::vector<ListedConference> before;
  Check(ReadConferenceList(t.env, "w/CONTROL.DAT", &before) == kOk, "CONTROL.DAT can be read");
  // The old-replies pair, first and named O_REPLIES, takes the key's number.
  bool renumbered = false;
  if (const auto number = ConferenceNumberOf(key);
      number && !before.empty() && before.front().name == "O_REPLIES" &&
      before.front().number != std::to_string(*number)) {
    before.front().number = std::to_string(*number);
    renumbered = true;
  }

  Check(ListIndexedConferences(t.env, "w/", stored, key) == kOk, "the conferences can be listed");
  std::vector<ListedConference> after;
  Check(ReadConferenceList(t.env, "w/CONTROL.DAT", &after) == kOk,
        "the rewritten CONTROL.DAT can be read");
  Check(!t.fs.Exists("w/CONTROL.TMP"), "the rewrite takes CONTROL.DAT's place");

  std::set<int> listed;
  for (const ListedConference& c : after) listed.insert(TextToInt(c.number));
  for (int number : indexed) Check(listed.contains(number), "every indexed conference is listed");

  // The packet's own pairs come first, as they were; every pair added is an
  // indexed conference the packet did not list, under the stored list's
  // number and name where it has one.
  Check(after.size() >= before.size(), "no listed conference is dropped");
  if (after.size() == before.size() && !renumbered) {
    Check(t.fs.ReadFile("w/CONTROL.DAT") == parts[1], "nothing is written when all are listed");
    return;
  }
  Reached("added");
  std::set<int> listed_before;
  for (const ListedConference& c : before) listed_before.insert(TextToInt(c.number));
  std::map<int, ListedConference> first_stored;
  // A stored O_REPLIES pair is the old-replies conference, listed already.
  for (const ListedConference& c : stored) {
    if (c.name != "O_REPLIES") first_stored.emplace(TextToInt(c.number), c);
  }
  for (std::size_t i = 0; i < after.size(); ++i) {
    if (i < before.size()) {
      Check(after[i] == before[i], "the listed pairs stay as they were");
      continue;
    }
    const int number = TextToInt(after[i].number);
    Check(indexed.contains(number) && !listed_before.contains(number),
          "a pair is added only for an indexed conference that was not listed");
    const auto known = first_stored.find(number);
    if (known != first_stored.end()) {
      Check(after[i] == known->second, "an added pair is the stored list's");
    } else {
      Check(after[i].number == std::to_string(number) &&
                after[i].name == "Conference " + std::to_string(number),
            "a pair the stored list lacks is named by its number");
    }
  }

  // Listed once, the conferences stay listed.
  const std::string rewritten = t.fs.ReadFile("w/CONTROL.DAT");
  Check(ListIndexedConferences(t.env, "w/", stored, key) == kOk &&
            t.fs.ReadFile("w/CONTROL.DAT") == rewritten,
        "a second listing changes nothing");
}

}  // namespace
}  // namespace tarnway::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return tarnway::fuzz::RunInput(tarnway::fuzz::Run, data, size);
}
