#include "listings/bulletin_ageing.h"

#include <cstdint>
#include <vector>

#include "common/console_prompts.h"
#include "common/dates.h"
#include "common/file_helpers.h"
#include "common/packet_names.h"

namespace tarnway {

namespace {

// The bulletins in `work_dir`: BLT*.* but for the files that only look like
// bulletins (the pointer file of a BBS whose id begins with BLT, and the
// readers' marks MultiMail names after its packet).
Status FindBulletins(FileSystem& fs, const PacketInfo& packet, const std::string& work_dir,
                     std::vector<std::string>* bulletins) {
  RETURN_IF_ERROR(fs.Find(work_dir + "BLT*.*", bulletins));
  std::erase_if(*bulletins,
                [&](const std::string& name) { return !IsBulletinName(name, packet.BbsId); });
  return kOk;
}

// The news file named by the packet, or "" when there is none. A name that
// could reach outside the work directory, act as a wildcard, or name one of
// the base's own files (MESSAGES.DAT, an index) names none.
Status NewsFileName(FileSystem& fs, const PacketInfo& packet, const std::string& work_dir,
                    std::string* news) {
  news->clear();
  if (!IsPacketTextFileName(packet.NewsFile)) return kOk;
  const std::string name = work_dir + packet.NewsFile;
  bool exists = false;
  RETURN_IF_ERROR(FileExists(fs, name, &exists));
  if (exists) *news = name;
  return kOk;
}

// True when the file's stamp is `purge_days` days old or older. The sum is
// taken wide, so that a huge purge limit means "keep" instead of wrapping to
// a negative day. A file whose stamp cannot be read is not old.
bool IsOld(FileSystem& fs, const std::string& name, std::int32_t purge_days,
           std::int32_t today) {
  std::uint32_t stamp = 0;
  if (fs.GetStamp(name, &stamp) != kOk) return false;
  const std::int32_t day = DayNumber(FileStampText(stamp).date);
  return static_cast<std::int64_t>(day) + purge_days <= today;
}

Status DeleteOld(Env& env, const std::string& path, const std::string& shown, char prompt) {
  if (prompt == 'Y') {
    std::string answer;
    RETURN_IF_ERROR(AskChoice(env.console, "  Delete " + shown + " ? (Y/N)", "YN", &answer));
    if (answer != "Y") return kOk;
  }
  // An old bulletin that cannot be erased stays for the next run to age.
  EraseFiles(env.fs, path).IgnoreError();
  return kOk;
}

}  // namespace

Status StampNewBulletins(Env& env, const BbsSettings& settings, const PacketInfo& packet,
                         const std::string& work_dir) {
  if (settings.StampBulletins != 'C') return kOk;
  const std::uint32_t stamp = PackStamp(env.clock.Now());
  std::vector<std::string> bulletins;
  RETURN_IF_ERROR(FindBulletins(env.fs, packet, work_dir, &bulletins));
  // A bulletin that cannot be stamped keeps the date the BBS gave it.
  for (const std::string& name : bulletins) env.fs.SetStamp(work_dir + name, stamp).IgnoreError();
  if (settings.StampNews != 'C') return kOk;
  std::string news;
  RETURN_IF_ERROR(NewsFileName(env.fs, packet, work_dir, &news));
  if (!news.empty()) env.fs.SetStamp(news, stamp).IgnoreError();
  return kOk;
}

Status AgeBulletinsAndNews(Env& env, const BbsSettings& settings, const PacketInfo& packet,
                           const std::string& work_dir) {
  const std::int32_t today = DayNumber(TodayDateText(env.clock));

  RETURN_IF_ERROR(WriteLine(env.console, "Date Testing Bulletins..."));
  std::vector<std::string> bulletins;
  RETURN_IF_ERROR(FindBulletins(env.fs, packet, work_dir, &bulletins));
  for (const std::string& name : bulletins) {
    const std::string path = work_dir + name;
    if (IsOld(env.fs, path, settings.PurgeBulletinDays, today)) {
      RETURN_IF_ERROR(DeleteOld(env, path, name, settings.PromptDeleteBulletins));
    }
  }

  std::string news;
  RETURN_IF_ERROR(NewsFileName(env.fs, packet, work_dir, &news));
  if (news.empty()) return kOk;
  RETURN_IF_ERROR(WriteLine(env.console, "Date Testing BBS News..."));
  if (!IsOld(env.fs, news, settings.PurgeNewsDays, today)) return kOk;
  return DeleteOld(env, news, packet.NewsFile, settings.PromptDeleteNews);
}

}  // namespace tarnway
