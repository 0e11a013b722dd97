// Running the external archivers named in the configuration: unpacking an
// archive into the work directory, packing the work directory into the
// database archive, adding the dummy marker file to a packet.
//
// Statuses: 0 when the archiver ran and exited 0; a positive MS-DOS error
// number when it could not be started (5 also when it was found on PATH
// without execute permission, as a shell would say); -1 when an archive has no unpacker
// (not recognised, or ARC) or the packer is not found; -2, -3, -4 when the
// zip, ARJ or LHA unpacker is not found; -5 when the archiver ran but exited
// non-zero or was killed (one line on the diagnostic stream says so).
#pragma once

#include <string>

#include "config/arc_config.h"
#include "platform/env.h"
#include "platform/status.h"

namespace tarnway {

// Unpacks `archive` into `work_dir` with the unpacker for its kind. The
// symbolic links directly in the work directory are removed right before and
// right after the unpacker runs.
Status UnpackArchive(Env& env, const ArcConfig& config, const std::string& archive,
                     const std::string& work_dir);

// Runs DatabasePacker with `database_archive` as "%1" and `work_dir` as "%2".
Status PackDatabase(Env& env, const ArcConfig& config,
                    const std::string& database_archive, const std::string& work_dir);

// Runs DefaultPacker with `packet` as "%1" and `work_dir` as "%2".
Status AddDummyToPacket(Env& env, const ArcConfig& config, const std::string& packet,
                        const std::string& work_dir);

}  // namespace tarnway
