// Bulletins (BLT*.*, but for the BBS's pointer file and the readers' marks,
// which only look like them) and the news file kept in the database. A new packet's
// copies can be re-dated on arrival, and copies whose file stamp has grown
// older than the settings allow are deleted, after a question when the
// settings ask for one. The file stamp is their only date.
#pragma once

#include <string>

#include "common/packet_info.h"
#include "config/bbs_settings.h"
#include "platform/env.h"

namespace tarnway {

// With StampBulletins "C", gives every bulletin in `work_dir` the current
// date and time as its stamp, and the news file too when StampNews is "C".
// Files that cannot be stamped keep their date; only a search that fails is
// reported.
Status StampNewBulletins(Env& env, const BbsSettings& settings, const PacketInfo& packet,
                         const std::string& work_dir);

// Deletes the bulletins and the news file whose stamp is PurgeBulletinDays
// (PurgeNewsDays) days old or older, asking "  Delete NAME ? (Y/N)" first
// when PromptDeleteBulletins (PromptDeleteNews) is "Y". A file that cannot
// be erased stays for the next run to age; only a search that fails is
// reported.
Status AgeBulletinsAndNews(Env& env, const BbsSettings& settings, const PacketInfo& packet,
                           const std::string& work_dir);

}  // namespace tarnway
