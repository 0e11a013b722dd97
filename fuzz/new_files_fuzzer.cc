// The merge of the packet's new-files listing with the stored one in cycle
// mode. Input: the packet's NEWFILES.DAT (staged as NEWFILES.TMP), the stored
// NEWFILES.DAT, the purge days, and a disk capacity (decimal bytes beyond
// what the listings take; absent or 0: no limit). Either part may be absent.
#include <cstddef>
#include <cstdint>
#include <set>

#include "common/text.h"
#include "fuzz/fuzz_input.h"
#include "listings/new_files_listing.h"
#include "platform/testing/test_env.h"

namespace tarnway::fuzz {
namespace {

void Run(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::string> parts = SplitFiles(data, size, 4);
  TestEnv t;
  t.fs.AddDirectory("w/");
  // An empty first or second part stands for a listing that is not there.
  if (!parts[0].empty()) t.fs.WriteFile("w/NEWFILES.TMP", parts[0]);
  if (parts.size() > 1 && !parts[1].empty()) t.fs.WriteFile("w/NEWFILES.DAT", parts[1]);
  const std::string packet_before = t.fs.ReadFile("w/NEWFILES.TMP");
  const std::string stored_before = t.fs.ReadFile("w/NEWFILES.DAT");
  const bool had_packet = t.fs.Exists("w/NEWFILES.TMP");

  BbsSettings settings = DefaultBbsSettings(t.clock);
  settings.FileDescMode = 'C';
  settings.PurgeFileDescDays = parts.size() > 2 ? TextToInt(parts[2].substr(0, 12)) : 7;
  const std::int32_t room = parts.size() > 3 ? TextToInt(parts[3].substr(0, 12)) : 0;
  if (room > 0) t.fs.SetCapacity(packet_before.size() + stored_before.size() + room);

  UpdateNewFilesListing(t.env, settings, "w/").IgnoreError();
  if (t.fs.Exists("w/NEWFILES.TM2")) {
    Check(room > 0, "the merge stops only when the disk is full");
    Check(t.fs.ReadFile("w/NEWFILES.TMP") == packet_before &&
              t.fs.ReadFile("w/NEWFILES.DAT") == stored_before &&
              t.fs.Exists("w/NEWFILES.TMP") == had_packet,
          "a merge that stops leaves both listings as they were");
    return;
  }
  if (!had_packet && stored_before.empty()) return;
  Check(!t.fs.Exists("w/NEWFILES.TMP"), "the packet's listing is merged away");

  // Each file is listed once.
  const std::string merged = t.fs.ReadFile("w/NEWFILES.DAT");
  std::set<std::string> names;
  std::size_t start = 0;
  while (start < merged.size()) {
    std::size_t end = merged.find("\r\n", start);
    if (end == std::string::npos) end = merged.size();
    const std::string line = merged.substr(start, end - start);
    start = end + 2;
    if (line.size() < 31 || line[25] != '-' || line[28] != '-') continue;
    const std::size_t blank = line.find(' ');
    const std::string name =
        blank == std::string::npos ? "" : line.substr(0, std::min<std::size_t>(blank, 12));
    Check(names.insert(name).second, "a file is listed once");
  }

  // A merged listing merges to itself on the same day.
  t.fs.SetCapacity(-1);
  UpdateNewFilesListing(t.env, settings, "w/").IgnoreError();
  Check(t.fs.ReadFile("w/NEWFILES.DAT") == merged, "a merged listing merges to itself");
}

}  // namespace
}  // namespace tarnway::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return tarnway::fuzz::RunInput(tarnway::fuzz::Run, data, size);
}
