// The run driver: one pass over one archive, from reading the configuration
// to disposing of the packet.
#pragma once

#include <chrono>
#include <string>

#include "platform/env.h"
#include "platform/status.h"

namespace tarnway {

// How long an import waits for another run of the same BBS to end.
inline constexpr std::chrono::milliseconds kLockWaitLimit = std::chrono::minutes(10);

// The work directory as file names are built from it: "" stays the current
// directory, any other text ends in "/".
std::string WorkDirectoryText(const std::string& argument);

// Unpacks a reply packet or a stored database archive; imports a new QWK
// packet into the database kept for its BBS, replaces the database archive
// beside the packet and deletes or marks the packet. Returns the status the
// process ends with: 0 on success and on every orderly stop, otherwise the
// status of the step that failed (8 when memory ran out), which one line on
// the diagnostic stream names; a console that cannot be written is such a
// failure, and nothing after it runs.
//
// One import of a BBS runs at a time: from before the stored base is
// unpacked until the packet is disposed of, the run holds the lock of
// BbsId.LCK in the packet directory. A run that finds it held says so once on
// the console and waits, up to `lock_wait`; then it stops with 33, having
// changed nothing but the work directory.
//
// The database archive's name holds either the whole old archive or the
// whole new one at every moment, and the packet is whole until it is
// deleted: the new archive is packed, and the packet marked, in the run's
// own directory beside the packets (BbsStore), each renamed over the old one
// in one step; when packing fails the old archive stays and the packet is
// left alone. A zip archive that the packer left damaged while ending with
// exit code 0 (a lost write on a full disk) counts as a failed packing (-5).
//
// A new packet that lies in the work directory itself is refused with 13
// before anything is unpacked, since packing the work directory would then
// take the packet, the database archive and the settings file along. So is
// one whose work directory holds anything but reader markers, unless an
// interrupted import left it (ImportWorkDirectory): the import would stage,
// erase and pack what it holds.
Status ProcessArchive(Env& env, const std::string& archive, const std::string& work_dir,
                      std::chrono::milliseconds lock_wait = kLockWaitLimit);

}  // namespace tarnway
