// Moving a new packet's files aside before the stored database is unpacked
// over them, and bringing them back after the import.
//
// Staged names: MESSAGES.DAT -> MESSAGES.TMP, HEADERS.DAT -> HEADERS.TMP,
// VOTING.DAT -> VOTING.TMP, DOOR.ID -> DOOR.TMP, CONTROL.DAT -> CONTROL.TMP,
// NEWFILES.DAT -> NEWFILES.TMP, SESSION.TXT -> SESSION.TMP, the pointer file
// BbsId.PTR -> POINTER.TMP, the welcome, news and goodbye files ->
// WELCOME.TMP, NEWS.TMP, GOODBYE.TMP, every *.NDX -> *.IDX under the name of
// its conference's index (0001.ndx -> 001.IDX), every BLT*.* -> TLT*.*, and
// every other file X of the packet (TOREADER.EXT, ...) -> ~X, so that no
// file of the packet is overwritten by the database's older copy. No name
// the packet gives its files makes two of them share a staged name, or a
// staged name that the import or the listings use for their scratch files.
// HEADERS.DAT and VOTING.DAT are keyed by the offsets of the packet's
// messages: the import carries their sections into the base's files, under
// the messages' new offsets.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "common/packet_info.h"
#include "platform/env.h"

namespace tarnway {

// Removes whatever lies under a staged or scratch name (a packet may carry
// such names, which would be imported in its files' place) but the pointer
// file and the readers' marks, which keep their names whatever they look
// like, then renames the packet's files to their staged names and erases the
// packet's own read marks (*.RED, *.XTI), which describe the packet rather
// than the merged base. `old_replies_key` (the old-replies conference's key
// the packet carries, packet.OldRepliesConf: "5000", "007") names one more
// scratch file, key + ".TMP"; when it is empty that file is left to the
// import, which recreates it. A file for which `left_alone` is
// true (a reader's marker, the run's own file) stays where it is, whatever
// CONTROL.DAT calls it. Every step is tried; the result is the first
// failure. A packet file left under its own name would be overwritten by the
// database's copy, so the run cannot go on after one. 13 (invalid data):
// a file of the packet lies staged under the name of the pointer file, which
// the stored base brings along (the bulletin BLTNET.PTR, staged as
// TLTNET.PTR, of the BBS TLTNET).
using NameFilter = std::function<bool(std::string_view name)>;
Status StagePacketFiles(Env& env, const std::string& work_dir, const PacketInfo& packet,
                        std::string_view old_replies_key = {},
                        const NameFilter& left_alone = {});

// Gives the packet's control and text files, bulletins and other files their
// own names again, each renamed over the database's copy in one step, and
// erases what the import reads (the staged message file, HEADERS.TMP and the
// packet indexes). A file that staging did not move is left alone, and so
// are the pointer file and the base's read marks, whose names may look like
// staged ones (TLTNET.PTR, ~OLD.RED). Every step is tried; the result is the
// first failure.
Status RestorePacketFiles(Env& env, const std::string& work_dir, const PacketInfo& packet);

// Erases the staged packet files, leaving the database's files as they were
// unpacked: for a packet the database already holds.
Status DiscardStagedPacketFiles(Env& env, const std::string& work_dir, const PacketInfo& packet,
                                std::string_view old_replies_key);

}  // namespace tarnway
