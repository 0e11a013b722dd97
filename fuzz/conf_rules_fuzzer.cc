// The conference-rule text of the BBS settings ("001:50:10:1,*:100:*:2"),
// looked up for a few conference keys. Input: the rule text, then the key.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_input.h"
#include "msgbase/conf_rules.h"

namespace tarnway::fuzz {
namespace {

void Run(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::string> parts = SplitFiles(data, size, 2);
  BbsSettings settings;
  settings.ExtraConfRules = parts[0].substr(0, 255);
  settings.MaxMsgsPerConf = 200;
  settings.PurgeMsgDays = 7;

  const std::string key = parts.size() > 1 ? parts[1].substr(0, 12) : "001";
  for (const std::string& conference : {key, std::string("001"), std::string("PERSONAL"),
                                        std::string("5000"), std::string("")}) {
    const ConfRule rule = GetConfRule(settings, conference);
    const ConfRule same = GetConfRule(settings, conference);
    Check(rule.MaxMsgs == same.MaxMsgs && rule.PurgeDays == same.PurgeDays &&
              rule.MsgType == same.MsgType,
          "a rule lookup gives the same rule every time");
  }
  // Without any group every conference has the defaults.
  if (settings.ExtraConfRules.find('[') == std::string::npos) {
    const ConfRule rule = GetConfRule(settings, key);
    Check(rule.MaxMsgs == 200 && rule.PurgeDays == 7 && rule.MsgType == 1,
          "a rule text without groups gives the defaults");
  }
  // A conference's own group in front of the text is the one that counts.
  std::string plain_key;
  for (char c : key) {
    if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z')) plain_key += c;
  }
  if (plain_key.empty()) plain_key.push_back('7');
  BbsSettings own = settings;
  own.ExtraConfRules = ("[" + plain_key + ":12:34:2]" + settings.ExtraConfRules).substr(0, 255);
  const ConfRule rule = GetConfRule(own, plain_key);
  Check(rule.MaxMsgs == 12 && rule.PurgeDays == 34 && rule.MsgType == 2,
        "the conference's own group gives its rule");
}

}  // namespace
}  // namespace tarnway::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return tarnway::fuzz::RunInput(tarnway::fuzz::Run, data, size);
}
