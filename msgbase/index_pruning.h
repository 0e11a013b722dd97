// Holds every index of the work directory to its conference's maximum number
// of messages, cutting off the records at its end: every index lists its
// messages newest first, so the newest stay. Erases indexes that hold no
// record.
#pragma once

#include <string>

#include "config/bbs_settings.h"
#include "platform/env.h"

namespace tarnway {

// Every "*.NDX" (conference indexes, PERSONAL.NDX, the old-replies index)
// follows the rule of its name before the first dot. An index is cut in
// place; a negative maximum leaves it unchanged. An index that cannot be cut
// stays as it was; only a search that fails is reported.
Status PruneConferenceIndexes(Env& env, const BbsSettings& settings,
                              const std::string& work_dir);

}  // namespace tarnway
