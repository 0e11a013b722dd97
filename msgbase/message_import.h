// Merging a new packet's messages into the database the tool keeps for the
// BBS. The packet lies staged in the work directory (MESSAGES.TMP and one
// <conference>.IDX per conference) beside the database (MESSAGES.DAT,
// <conference>.NDX, PERSONAL.NDX and the old-replies index).
#pragma once

#include <string>

#include "common/packet_info.h"
#include "config/bbs_settings.h"
#include "platform/env.h"
#include "platform/status.h"

namespace tarnway {

// Appends the messages that each conference's rule lets through to
// MESSAGES.DAT, in packet-index order, and puts their index records in front
// of the old ones in the conference's index, in PERSONAL.NDX (messages to the
// user) and in the old-replies index (messages from the user), newest first:
// a packet's messages lie in its message file in the order they came, so
// the one written last stands first, whatever order the packet's own index
// gives them. Damaged index
// records and headers are skipped. The packet's extended headers
// (HEADERS.TMP) of the imported messages are added to HEADERS.DAT under the
// messages' offsets in the base; the stored sections stay as they are.
//
// A packet without conference indexes, or with one whose records do not all
// point at message headers, has them built from MESSAGES.TMP first
// (BuildConferenceIndexesFromHeaders); when that fails, its status is
// returned before any database file is touched.
//
// Returns 0, also when there is no MESSAGES.TMP (nothing is touched then);
// the error number when MESSAGES.TMP or a packet index exists but could not
// be opened or read (a file without write permission cannot be opened as a
// source), after the reader's report lines, or when HEADERS.DAT could not be
// rewritten (it is then left as it was); else the status of the first file
// of the base that could not be created or written (a full disk), the import
// going on to the end after it. The database files are then left as far as
// the import got, and the stored database must not be replaced by them, nor
// the packet disposed of. A console line that cannot be written stops the
// import at once with its status.
Status ImportMessages(Env& env, const std::string& work_dir, const BbsSettings& settings,
                      const PacketInfo& packet);

}  // namespace tarnway
