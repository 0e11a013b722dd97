// Rebuilds the message base of the work directory from scratch: a new
// MESSAGES.DAT that starts with the producer notice and holds only the
// messages that a conference index still lists and that are young enough by
// the purge days that apply to them, a new index for every conference in the
// order of the old one, and PERSONAL.NDX and the old-replies index rebuilt
// from the messages kept, in the order they listed them: a message they no
// longer listed (their limit cut it) is not listed again.
// HEADERS.DAT keeps the extended headers of the messages kept, under their
// new offsets, and loses the rest.
#pragma once

#include <string>

#include "common/packet_info.h"
#include "config/bbs_settings.h"
#include "platform/env.h"
#include "platform/status.h"

namespace tarnway {

// `work_dir` is "" or ends in "/". Returns the I/O status taken once the new
// files are closed: the failure of creating or closing one of them, or 101
// when a buffered write lost records (a full disk), or the failure to
// rewrite HEADERS.DAT; 0 otherwise. The old
// files are replaced by the new ones before the status is returned. Failures
// of the console, of creating or closing a conference's new index and of a
// personal or old-replies record write stop the run with the I/O error.
Status RepackMessageBase(Env& env, const std::string& work_dir, const BbsSettings& settings,
                         const PacketInfo& packet);

}  // namespace tarnway
