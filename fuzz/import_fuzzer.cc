// The import of a packet's staged files, arbitrary bytes each, into a small
// stored base or a new one. Input: MESSAGES.TMP, then any number of parts
// "NAME\n" and bytes, written into the work directory under that name: the
// packet's indexes under names of their own (001.IDX, 0001.IDX, PERSONAL.IDX,
// 5000.IDX, ...), its extended headers and votes (HEADERS.TMP, VOTING.TMP),
// the stored base's HEADERS.DAT and VOTING.DAT; and the parts "!RULES\n"
// (the conference rules), "!ROOM\n" (a disk capacity: decimal bytes beyond
// what the files take; absent or 0: no limit) and "!NEW\n" (no stored base:
// the import starts a new one).
#include <cstddef>
#include <cstdint>
#include <set>

#include "common/text.h"
#include "fuzz/base_check.h"
#include "fuzz/fuzz_base.h"
#include "fuzz/fuzz_input.h"
#include "fuzz/reach.h"
#include "msgbase/message_import.h"
#include "platform/ascii_case.h"

namespace tarnway::fuzz {
namespace {

// The sizes are compared first because the subtraction would wrap around for a text shorter than
// the tail. An empty tail matches every text.
bool EndsWith(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() &&
         text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

void Run(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::string> parts = SplitFiles(data, size, 24);
  TestEnv t;
  t.fs.AddDirectory("w/");
  std::string rules;
  std::int32_t room = 0;
  bool new_base = false;
  std::vector<std::pair<std::string, std::string>> files{{"MESSAGES.TMP", parts[0]}};
  for (std::size_t i = 1; i < parts.size(); ++i) {
    std::string name, bytes;
    if (!SplitNamed(parts[i], &name, &bytes)) continue;
    if (name == "!RULES") rules = bytes;
    if (name == "!ROOM") room = TextToInt(bytes.substr(0, 12));
    if (name == "!NEW") new_base = true;
    if (name[0] == '!' || name[0] == '.' || name.find_first_of("/\\*?") != std::string::npos) {
      continue;
    }
    files.emplace_back(name, bytes);
  }
  if (!new_base) WriteSmallBase(t, "w/");
  for (const auto& [name, bytes] : files) t.fs.WriteFile("w/" + name, bytes);
  std::set<std::string> scratch_before;
  for (const char* scratch : {"w/TEMP.NDX", "w/PERSONAL.TMP", "w/5000.TMP", "w/HEADERS.TM2"}) {
    if (t.fs.Exists(scratch)) scratch_before.insert(scratch);
  }
  const std::string old_messages = t.fs.ReadFile("w/MESSAGES.DAT");
  const std::string old_headers = t.fs.ReadFile("w/HEADERS.DAT");
  const auto old_indexes = IndexFiles(t.fs, "w/");
  const BbsSettings settings = FuzzSettings(t, rules);
  if (room > 0) {
    std::int64_t used = 0;
    for (const std::string& name : t.fs.List("w/")) used += t.fs.ReadFile("w/" + name).size();
    t.fs.SetCapacity(used + room);
  }

  const Status status = ImportMessages(t.env, "w/", settings, FuzzPacketInfo());
  if (status != kOk) {
    Check(room > 0, "the import fails only when the disk is full");
    return;
  }

  // A whole base stays whole, whatever the packet holds.
  bool stored_whole = true;
  for (const auto& [name, bytes] : files) {
    const std::string upper = UpperCased(name);
    stored_whole = stored_whole && !EndsWith(upper, ".NDX") && upper != "MESSAGES.DAT";
  }
  if (stored_whole) CheckBaseIsWhole(t.fs, "w/");
  const std::string messages = t.fs.ReadFile("w/MESSAGES.DAT");
  if (messages.size() > old_messages.size()) Reached("appended");
  // A part of a block at the end of a damaged stored file is no message.
  const std::size_t whole = old_messages.size() / 128 * 128;
  Check(messages.compare(0, whole, old_messages, 0, whole) == 0,
        "the stored messages stay in front of the new ones");
  Check(t.fs.ReadFile("w/HEADERS.DAT").compare(0, old_headers.size(), old_headers) == 0,
        "the stored extended headers stay in front of the new ones");
  const auto indexes = IndexFiles(t.fs, "w/");
  for (const auto& [name, bytes] : old_indexes) {
    const auto found = indexes.find(name);
    Check(found != indexes.end() && EndsWith(found->second, bytes),
          "a stored index keeps its records behind the new ones");
  }
  // Staging clears the scratch names before an import: any left here are
  // the import's own.
  for (const char* scratch : {"w/TEMP.NDX", "w/PERSONAL.TMP", "w/5000.TMP", "w/HEADERS.TM2"}) {
    Check(!t.fs.Exists(scratch) || scratch_before.contains(scratch),
          "no scratch file is left behind");
  }
}

}  // namespace
}  // namespace tarnway::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return tarnway::fuzz::RunInput(tarnway::fuzz::Run, data, size);
}
