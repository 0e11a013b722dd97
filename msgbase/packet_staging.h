// Moving a new packet's files aside before the stored database is unpacked
// over them, and bringing them back after the import.
//
// Staged names: MESSAGES.DAT -> MESSAGES.TMP, HEADERS.DAT -> HEADERS.TMP,
// VOTING.DAT -> VOTING.TMP, DOOR.ID -> DOOR.TMP, CONTROL.DAT -> CONTROL.TMP,
// the welcome, news and goodbye files -> WELCOME.TMP, NEWS.TMP, GOODBYE.TMP,
// NEWFILES.DAT -> NEWFILES.TMP, SESSION.TXT -> SESSION.TMP, BbsId.PTR ->
// BbsId.TMP, every *.NDX -> *.IDX under the name of its conference's index
// (0001.ndx -> 001.IDX), every BLT*.* -> TLT*.*, and every other file X of
// the packet (TOREADER.EXT, ...) -> ~X, so that no file of the packet is
// overwritten by the database's older copy. HEADERS.DAT and VOTING.DAT are
// keyed by the offsets of the packet's messages: the import carries their
// sections into the base's files, under the messages' new offsets.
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
// Every step is tried; the result is the first failure. A packet file left
// under its own name would be overwritten by the database's copy, and a
// leftover would be imported in the packet's place, so the run cannot go on
// after one.
Status StagePacketFiles(Env& env, const std::string& work_dir, const PacketInfo& packet,
                        std::string_view old_replies_key = {});

// Whether `name` is one that only staging, the import, the new-files listing
// and the repack write in the work directory (a staged name, *.TMP, *.IDX,
// TLT*.*, ~*.*, TEMP.NDX, NEWFILES.TM2, HEADERS.TM2, READMARK.OLD): what an
// interrupted run may have left there, which the next staging clears away.
bool IsStagedOrScratchName(std::string_view name);

// Gives the packet's control and text files, bulletins and other files their
// own names again, each renamed over the database's copy in one step, and
// erases what the import reads (the staged message file, HEADERS.TMP and the
// packet indexes). A file that staging did not move is left alone. Every
// step is tried; the result is the first failure.
Status RestorePacketFiles(Env& env, const std::string& work_dir, const PacketInfo& packet);

// Erases the staged packet files, leaving the database's files as they were
// unpacked: for a packet the database already holds.
Status DiscardStagedPacketFiles(Env& env, const std::string& work_dir, const PacketInfo& packet,
                                std::string_view old_replies_key);

}  // namespace tarnway
