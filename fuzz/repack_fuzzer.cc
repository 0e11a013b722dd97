// The repack of an arbitrary base. Input: MESSAGES.DAT, 001.NDX, 002.NDX,
// PERSONAL.NDX, 5000.NDX, the conference rules, and a disk capacity (decimal
// bytes beyond what the base takes; absent or 0: no limit).
#include <cstddef>
#include <cstdint>
#include <map>

#include "common/text.h"
#include "fuzz/base_check.h"
#include "fuzz/fuzz_base.h"
#include "fuzz/fuzz_input.h"
#include "msgbase/repack.h"

namespace tarnway::fuzz {
namespace {

std::map<std::string, std::string> AllFiles(const MemoryFileSystem& fs, const std::string& dir) {
  std::map<std::string, std::string> files;
  for (const std::string& name : fs.List(dir)) files[name] = fs.ReadFile(dir + name);
  return files;
}

void Run(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::string> parts = SplitFiles(data, size, 7);
  TestEnv t;
  t.fs.AddDirectory("w/");
  const char* const names[] = {"w/MESSAGES.DAT", "w/001.NDX", "w/002.NDX", "w/PERSONAL.NDX",
                               "w/5000.NDX"};
  for (std::size_t i = 0; i < parts.size() && i < 5; ++i) t.fs.WriteFile(names[i], parts[i]);
  const BbsSettings settings = FuzzSettings(t, parts.size() > 5 ? parts[5] : "");
  const PacketInfo packet = FuzzPacketInfo();
  const std::int32_t room = parts.size() > 6 ? TextToInt(parts[6].substr(0, 12)) : 0;
  if (room > 0) {
    std::int64_t used = 0;
    for (const auto& [name, bytes] : AllFiles(t.fs, "w/")) used += bytes.size();
    t.fs.SetCapacity(used + room);
  }

  const Status status = RepackMessageBase(t.env, "w/", settings, packet);
  if (status != kOk) {
    Check(room > 0, "the repack fails only when the disk is full");
    return;
  }
  CheckBaseIsWhole(t.fs, "w/");
  const std::string messages = t.fs.ReadFile("w/MESSAGES.DAT");
  Check(messages.size() >= 128 && messages.compare(0, 19, "Created By Tarnway.") == 0,
        "a repacked base begins with the notice block");
  Check(!t.fs.Exists("w/MESSAGES.TMP"), "the new message file takes the old one's place");

  // What a repack leaves, a second repack on the same day leaves alike.
  t.fs.SetCapacity(-1);
  const auto first = AllFiles(t.fs, "w/");
  Check(RepackMessageBase(t.env, "w/", settings, packet) == kOk, "a second repack succeeds");
  Check(AllFiles(t.fs, "w/") == first, "a repacked base repacks to itself");
}

}  // namespace
}  // namespace tarnway::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tarnway::fuzz::Run(data, size);
  return 0;
}
