// The packet's control file CONTROL.DAT: read once per imported packet to
// fill PacketInfo and load the BBS's settings, and rewritten so that its
// conference list begins with the old-replies conference "O_REPLIES".
#pragma once

#include <string>

#include "common/packet_info.h"
#include "config/bbs_settings.h"
#include "platform/env.h"
#include "platform/status.h"

namespace tarnway {

// Reads work_dir + "CONTROL.DAT" into `packet`, loads `settings` from
// packet_dir + BbsId + ".SET" (a default file is made when there is none)
// and rewrites CONTROL.DAT through CONTROL.TMP with CR LF line ends, the
// old-replies conference O_REPLIES listed first: under the number settings
// entry [8] gives, or, when a conference of the packet (listed, or named by
// an index) has that number, the next free one, which standard error names;
// packet.OldRepliesConf gets its key.
// Returns 0, or the error number of the failed file operation (2 when there
// is no CONTROL.DAT). A BBS id that cannot name a file, more conferences
// than a 16-bit conference number can give, or a conference of every number
// (none left for O_REPLIES) is invalid data (13): nothing is written then.
// A failure is not reported here: `*cause`, when given, gets the words of
// one that the status alone does not tell (the BBS id, line 11, the
// settings file that cannot be read). What the settings hold that is no
// value of its entry, and a packet date that cannot be stamped, are said on
// standard error, and the run goes on.
Status ReadControlFile(Env& env, const std::string& packet_dir, const std::string& work_dir,
                       PacketInfo& packet, BbsSettings& settings, std::string* cause = nullptr);

// The BBS id that work_dir + "CONTROL.DAT" gives, as ReadControlFile reads
// it; nothing is written. 13 when the id cannot name a file.
Status ReadControlBbsId(FileSystem& fs, const std::string& work_dir, std::string* bbs_id);

}  // namespace tarnway
