// Every index of the work directory held to its conference's maximum.
// Input: the conference rules, the maximum number of messages per
// conference, then any number of parts "NAME\n" and bytes, the files of the
// work directory.
//
// Property: an index (what "*.NDX" finds) keeps the first records its rule
// allows, or all of them under a negative maximum, and goes when it holds
// none; every other file stays as it was.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "common/text.h"
#include "fuzz/fuzz_base.h"
#include "fuzz/fuzz_input.h"
#include "fuzz/reach.h"
#include "msgbase/conf_rules.h"
#include "msgbase/index_names.h"
#include "msgbase/index_pruning.h"
#include "msgbase/records.h"
#include "platform/ascii_case.h"
#include "platform/wildcard.h"

namespace tarnway::fuzz {
namespace {

void Run(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::string> parts = SplitFiles(data, size, 24);
  TestEnv t;
  t.fs.AddDirectory("w/");
  BbsSettings settings = FuzzSettings(t, parts[0]);
  if (parts.size() > 1) settings.MaxMsgsPerConf = TextToInt(parts[1].substr(0, 12));
  std::map<std::string, std::string> before;  // by upper-case name
  std::map<std::string, std::string> names;   // upper-case name -> as written
  for (std::size_t i = 2; i < parts.size(); ++i) {
    std::string name, bytes;
    if (!SplitNamed(parts[i], &name, &bytes) || !IsOrdinaryName(name) ||
        name.find_first_of("/\\:") != std::string::npos) {
      continue;
    }
    t.fs.WriteFile("w/" + name, bytes);
    before[UpperCased(name)] = bytes;
    names[UpperCased(name)] = name;
  }

  Check(PruneConferenceIndexes(t.env, settings, "w/") == kOk, "pruning in memory succeeds");
  for (const auto& [key, bytes] : before) {
    const std::string& name = names[key];
    const bool exists = t.fs.Exists("w/" + name);
    const std::string after = t.fs.ReadFile("w/" + name);
    if (!WildcardMatch("*.NDX", name)) {
      Check(exists && after == bytes, "a file that is no index stays as it was");
      continue;
    }
    const std::int32_t max = GetConfRule(settings, ConferenceKey(name)).MaxMsgs;
    const auto records = static_cast<std::int64_t>(bytes.size() / kNdxRecordSize);
    if (max < 0) {
      Check(exists && after == bytes, "an index without a maximum stays as it was");
    } else if (records > max) {
      Reached("cut");
      Check(exists && after == bytes.substr(0, static_cast<std::size_t>(max) * kNdxRecordSize),
            "an index keeps the first records its rule allows");
    } else if (records == 0) {
      Check(!exists, "an index without a record goes");
    } else {
      Check(exists && after == bytes, "an index within its maximum stays as it was");
    }
  }
}

}  // namespace
}  // namespace tarnway::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return tarnway::fuzz::RunInput(tarnway::fuzz::Run, data, size);
}
