// Moving a new packet's files aside before the stored database is unpacked
// over them, and bringing them back after the import.
//
// Staged names: MESSAGES.DAT -> MESSAGES.TMP, HEADERS.DAT -> HEADERS.TMP,
// DOOR.ID -> DOOR.TMP, CONTROL.DAT -> CONTROL.TMP, the welcome, news and
// goodbye files -> WELCOME.TMP, NEWS.TMP, GOODBYE.TMP, NEWFILES.DAT ->
// NEWFILES.TMP, SESSION.TXT -> SESSION.TMP, BbsId.PTR -> BbsId.TMP, every
// *.NDX -> *.IDX, every BLT*.* -> TLT*.*, and every other file X of the
// packet (TOREADER.EXT, VOTING.DAT, ...) -> ~X, so that no file of the
// packet is overwritten by the database's older copy.
#pragma once

#include <string>
#include <string_view>

#include "common/packet_info.h"
#include "platform/env.h"

namespace tarnway {

// Removes whatever an interrupted run left under a staged or scratch name,
// then renames the packet's files to their staged names and erases the
// packet's own read marks (*.RED), which describe the packet rather than the
// merged base. `old_replies_key`
// (the settings' OldRepliesConf) names one more scratch file, key + ".TMP";
// when it is empty that file is left to the import, which recreates it.
// Reports nothing.
void StagePacketFiles(Env& env, const std::string& work_dir, const PacketInfo& packet,
                      std::string_view old_replies_key = {});

// Gives the packet's control and text files, bulletins and other files their
// own names again, replacing the database's copies, and erases what the
// import reads (the staged message file, HEADERS.TMP and the packet
// indexes). A file that staging did not move is left alone. Reports
// nothing.
void RestorePacketFiles(Env& env, const std::string& work_dir, const PacketInfo& packet);

}  // namespace tarnway
