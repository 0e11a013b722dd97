// The import of a packet's message file and indexes, arbitrary bytes each,
// into a small stored base. Input: MESSAGES.TMP, 001.IDX, 002.IDX,
// PERSONAL.IDX, 5000.IDX, the conference rules, and a disk capacity (decimal
// bytes beyond what the base takes; absent or 0: no limit).
#include <cstddef>
#include <cstdint>

#include "common/text.h"
#include "fuzz/base_check.h"
#include "fuzz/fuzz_base.h"
#include "fuzz/fuzz_input.h"
#include "msgbase/message_import.h"

namespace tarnway::fuzz {
namespace {

bool EndsWith(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() &&
         text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

void Run(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::string> parts = SplitFiles(data, size, 7);
  TestEnv t;
  t.fs.AddDirectory("w/");
  WriteSmallBase(t, "w/");
  const std::string old_messages = t.fs.ReadFile("w/MESSAGES.DAT");
  const auto old_indexes = IndexFiles(t.fs, "w/");

  const char* const names[] = {"w/MESSAGES.TMP", "w/001.IDX", "w/002.IDX", "w/PERSONAL.IDX",
                               "w/5000.IDX"};
  for (std::size_t i = 0; i < parts.size() && i < 5; ++i) t.fs.WriteFile(names[i], parts[i]);
  const BbsSettings settings = FuzzSettings(t, parts.size() > 5 ? parts[5] : "");
  const std::int32_t room = parts.size() > 6 ? TextToInt(parts[6].substr(0, 12)) : 0;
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

  CheckBaseIsWhole(t.fs, "w/");
  const std::string messages = t.fs.ReadFile("w/MESSAGES.DAT");
  Check(messages.compare(0, old_messages.size(), old_messages) == 0,
        "the stored messages stay in front of the new ones");
  const auto indexes = IndexFiles(t.fs, "w/");
  for (const auto& [name, bytes] : old_indexes) {
    const auto found = indexes.find(name);
    Check(found != indexes.end() && EndsWith(found->second, bytes),
          "a stored index keeps its records behind the new ones");
  }
  Check(!t.fs.Exists("w/TEMP.NDX") && !t.fs.Exists("w/PERSONAL.TMP") &&
            !t.fs.Exists("w/5000.TMP"),
        "no scratch index is left behind");
}

}  // namespace
}  // namespace tarnway::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tarnway::fuzz::Run(data, size);
  return 0;
}
