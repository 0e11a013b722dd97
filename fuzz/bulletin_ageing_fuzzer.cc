// Bulletins and the news file re-dated on arrival and aged, with stamps,
// settings and answers from the input. Input: a settings line of six
// fields "BULLETIN-DAYS NEWS-DAYS STAMP-BULLETINS STAMP-NEWS ASK-BULLETINS
// ASK-NEWS" (numbers, then letters), the news file's name, the keys pressed,
// then any number of parts "NAME\n", a packed file stamp (four bytes, low
// byte first) and the bytes: the files of the work directory.
//
// Property: a file is deleted exactly when it is a bulletin (BLT*.*, but for
// the pointer file BLTNET.PTR of the BBS BLTNET and the readers' marks) or
// the news file (when its name is no file of the base's own), its stamp
// (today's when it was re-dated) is as old as its purge days or older, and
// the question, when one is asked, is answered "Y"; every other file stays
// with its bytes.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "common/dates.h"
#include "common/packet_info.h"
#include "common/packet_names.h"
#include "common/text.h"
#include "fuzz/fuzz_input.h"
#include "fuzz/reach.h"
#include "listings/bulletin_ageing.h"
#include "platform/ascii_case.h"
#include "platform/file_stamp.h"
#include "platform/testing/test_env.h"
#include "platform/wildcard.h"

namespace tarnway::fuzz {
namespace {

struct AgedFile {
  std::string name;
  std::uint32_t stamp = 0;
  std::string bytes;
};

void Run(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::string> parts = SplitFiles(data, size, 24);
  if (parts.size() < 3) return;
  TestEnv t;
  t.fs.AddDirectory("w/");
  BbsSettings settings = DefaultBbsSettings(t.clock);
  {
    std::istringstream fields(parts[0].substr(0, 80));
    std::string bulletin_days, news_days, flags;
    fields >> bulletin_days >> news_days >> flags;
    settings.PurgeBulletinDays = TextToInt(bulletin_days);
    settings.PurgeNewsDays = TextToInt(news_days);
    flags.resize(4, ' ');
    settings.StampBulletins = flags[0];
    settings.StampNews = flags[1];
    settings.PromptDeleteBulletins = flags[2];
    settings.PromptDeleteNews = flags[3];
  }
  PacketInfo packet;
  packet.BbsId = "BLTNET";
  packet.NewsFile = parts[1].substr(0, 12);
  // Only the answers a question takes; past their end every answer is "N".
  std::string keys;
  for (char c : parts[2]) {
    if (c == 'Y' || c == 'y' || c == 'N' || c == 'n') keys += c == 'y' ? 'Y' : c == 'n' ? 'N' : c;
  }
  t.console.SetKeys(keys);

  std::map<std::string, AgedFile> files;  // by upper-case name
  for (std::size_t i = 3; i < parts.size(); ++i) {
    AgedFile f;
    std::string rest;
    if (!SplitNamed(parts[i], &f.name, &rest) || rest.size() < 4 || !IsOrdinaryName(f.name) ||
        f.name.find_first_of("/\\:") != std::string::npos) {
      continue;
    }
    std::memcpy(&f.stamp, rest.data(), 4);
    f.bytes = rest.substr(4);
    t.fs.WriteFile("w/" + f.name, f.bytes, f.stamp);
    files[UpperCased(f.name)] = f;
  }

  const std::int32_t today = DayNumber(TodayDateText(t.clock));
  const std::uint32_t now = PackStamp(t.clock.Now());
  auto is_news = [&packet](const std::string& name) {
    return !packet.NewsFile.empty() && SameName(name, packet.NewsFile);
  };
  auto is_bulletin = [](const std::string& name) {
    return WildcardMatch("BLT*.*", name) && !SameName(name, "BLTNET.PTR") &&
           !WildcardMatch("*.RED", name) && !WildcardMatch("*.XTI", name);
  };
  Check(StampNewBulletins(t.env, settings, packet, "w/") == kOk, "stamping in memory succeeds");
  // The expected outcome, in the order the ageing asks: the bulletins as a
  // search finds them, then the news file.
  std::size_t next_key = 0;
  std::map<std::string, bool> deleted;
  auto ages = [&](const std::string& name, std::int32_t purge_days, char prompt) {
    const AgedFile& f = files[UpperCased(name)];
    const bool redated = settings.StampBulletins == 'C' &&
                         (is_bulletin(name) || (is_news(name) && settings.StampNews == 'C'));
    const std::uint32_t stamp = redated ? now : f.stamp;
    const bool old = std::int64_t{DayNumber(FileStampText(stamp).date)} + purge_days <= today;
    if (!old) return;
    Reached("old");
    const bool yes = prompt != 'Y' || (next_key < keys.size() && keys[next_key++] == 'Y');
    deleted[UpperCased(name)] = yes;
  };
  for (const std::string& name : t.fs.List("w/")) {
    if (is_bulletin(name)) ages(name, settings.PurgeBulletinDays, settings.PromptDeleteBulletins);
  }
  bool news_there = false;
  for (const auto& [key, f] : files) news_there = news_there || is_news(f.name);
  // A news file named like a bulletin that went as one is asked about no more.
  const bool news_gone = deleted.contains(UpperCased(packet.NewsFile)) &&
                         deleted[UpperCased(packet.NewsFile)];
  if (news_there && !news_gone && IsPacketTextFileName(packet.NewsFile)) {
    ages(files[UpperCased(packet.NewsFile)].name, settings.PurgeNewsDays, settings.PromptDeleteNews);
  }

  Check(AgeBulletinsAndNews(t.env, settings, packet, "w/") == kOk, "ageing in memory succeeds");
  for (const auto& [key, f] : files) {
    const bool gone = deleted.contains(key) && deleted[key];
    Check(t.fs.Exists("w/" + f.name) != gone, "a file is deleted exactly when it is old and its deletion agreed to");
    if (!gone) Check(t.fs.ReadFile("w/" + f.name) == f.bytes, "a file that stays keeps its bytes");
  }
}

}  // namespace
}  // namespace tarnway::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return tarnway::fuzz::RunInput(tarnway::fuzz::Run, data, size);
}
