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

// `work_dir` is "" or ends in "/". Ends the run with exit code 0 when the
// name list cannot be had, and with a run-time error when NEWFILES.TM2
// cannot be created or its header cannot be written. Any other failure ends
// the update early with NEWFILES.DAT and NEWFILES.TMP untouched.
void UpdateNewFilesListing(Env& env, const BbsSettings& settings, const std::string& work_dir);

}  // namespace tarnway
