// The repack of an arbitrary base. Input: MESSAGES.DAT, then any number of
// parts "NAME\n" and bytes, written into the work directory under that name:
// the indexes under names of their own (001.NDX, 0001.NDX, PERSONAL.NDX,
// 5000.NDX, ...), HEADERS.DAT and VOTING.DAT; and the parts "!RULES\n" (the
// conference rules) and "!ROOM\n" (a disk capacity: decimal bytes beyond what
// the base takes; absent or 0: no limit).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>

#include "common/text.h"
#include "fuzz/base_check.h"
#include "fuzz/fuzz_base.h"
#include "fuzz/fuzz_input.h"
#include "fuzz/reach.h"
#include "msgbase/records.h"
#include "msgbase/repack.h"
#include "platform/wildcard.h"

namespace tarnway::fuzz {
namespace {

std::map<std::string, std::string> AllFiles(const MemoryFileSystem& fs, const std::string& dir) {
  std::map<std::string, std::string> files;
  for (const std::string& name : fs.List(dir)) files[name] = fs.ReadFile(dir + name);
  return files;
}

// Every key line of the repacked HEADERS.DAT (or VOTING.DAT) names the
// header of a message the base holds: the key of its byte offset, "["
// lower-case hex "]".
void CheckHeadersKeys(const std::string& headers, const std::string& messages) {
  std::size_t at = 0;
  while (at < headers.size()) {
    std::size_t end = headers.find('\n', at);
    end = end == std::string::npos ? headers.size() : end + 1;
    std::string line = headers.substr(at, end - at);
    at = end;
    if (line.size() > 64) continue;
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    if (line.size() < 2 || line.front() != '[' || line.back() != ']') continue;
    const std::string hex = line.substr(1, line.size() - 2);
    Check(!hex.empty() && hex.size() <= 15 &&
              hex.find_first_not_of("0123456789abcdef") == std::string::npos,
          "a repacked section's key is a header offset");
    const std::int64_t offset = std::stoll(hex, nullptr, 16);
    Check(offset % 128 == 0 && offset >= 128 &&
              offset + 128 <= static_cast<std::int64_t>(messages.size()),
          "a repacked section's key names a block of MESSAGES.DAT");
    MsgHeader header;
    std::memcpy(header.data(), messages.data() + offset, 128);
    Check(HeaderIsValid(header), "a repacked section is keyed by a message's header");
  }
}

void Run(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::string> parts = SplitFiles(data, size, 24);
  TestEnv t;
  t.fs.AddDirectory("w/");
  t.fs.WriteFile("w/MESSAGES.DAT", parts[0]);
  std::string rules;
  std::int32_t room = 0;
  for (std::size_t i = 1; i < parts.size(); ++i) {
    std::string name, bytes;
    if (!SplitNamed(parts[i], &name, &bytes)) continue;
    if (name == "!RULES") rules = bytes;
    if (name == "!ROOM") room = TextToInt(bytes.substr(0, 12));
    // The repack's own scratch files are cleared before any repack (staging
    // clears them); a stray index under a scratch name stays in.
    if (name[0] == '!' || name[0] == '.' || name.find_first_of("/\\*?") != std::string::npos ||
        SameName(name, "MESSAGES.TMP") || SameName(name, "HEADERS.TM2")) {
      continue;
    }
    t.fs.WriteFile("w/" + name, bytes);
  }
  const BbsSettings settings = FuzzSettings(t, rules);
  const PacketInfo packet = FuzzPacketInfo();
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
  if (!IndexFiles(t.fs, "w/").empty()) Reached("indexed");
  const std::string messages = t.fs.ReadFile("w/MESSAGES.DAT");
  Check(messages.size() >= 128 && messages.compare(0, 19, "Created By Tarnway.") == 0,
        "a repacked base begins with the notice block");
  Check(!t.fs.Exists("w/MESSAGES.TMP") && !t.fs.Exists("w/HEADERS.TM2"),
        "the new files take the old ones' places");
  CheckHeadersKeys(t.fs.ReadFile("w/HEADERS.DAT"), messages);
  CheckHeadersKeys(t.fs.ReadFile("w/VOTING.DAT"), messages);

  // What a repack leaves, a second repack on the same day leaves alike.
  t.fs.SetCapacity(-1);
  const auto first = AllFiles(t.fs, "w/");
  Check(RepackMessageBase(t.env, "w/", settings, packet) == kOk, "a second repack succeeds");
  Check(AllFiles(t.fs, "w/") == first, "a repacked base repacks to itself");
}

}  // namespace
}  // namespace tarnway::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return tarnway::fuzz::RunInput(tarnway::fuzz::Run, data, size);
}
