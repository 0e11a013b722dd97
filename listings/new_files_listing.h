// The cumulative new-files listing NEWFILES.DAT. In cycle mode the packet's
// listing (staged as NEWFILES.TMP) and the stored one (NEWFILES.DAT) are
// merged into a new NEWFILES.DAT under a header of its own: every entry
// younger than the purge limit and not dated in the future, each file named
// once, the packet's entries first. In replace mode nothing is done here.
#pragma once

#include <string>

#include "config/bbs_settings.h"
#include "platform/env.h"

namespace tarnway {

// `work_dir` is "" or ends in "/". The first failure (8 when the name list
// cannot be had) ends the update and is the result; one before the merged
// listing takes the stored one's place leaves NEWFILES.DAT and NEWFILES.TMP
// as they were (and perhaps NEWFILES.TM2, which the next run clears before
// it stages a packet).
Status UpdateNewFilesListing(Env& env, const BbsSettings& settings, const std::string& work_dir);

}  // namespace tarnway
