// Running the external archivers named in the configuration: unpacking an
// archive into the work directory, packing the work directory into the
// database archive, adding the dummy marker file to a packet.
//
// Statuses: 0 when the archiver ran and exited 0; a positive MS-DOS error
// number when it could not be started (5 also when it was found on PATH
// without execute permission, as a shell would say); -1 when an archive has
// no unpacker (not recognised, or ARC) or the packer is not found; -2, -3, -4
// when the zip, ARJ or LHA unpacker is not found; -5 when the archiver ran
// but exited non-zero or was killed. Nothing is reported: what happened is
// left in an ArchiverRun for the words of the failure.
#pragma once

#include <string>
#include <string_view>

#include "config/arc_config.h"
#include "platform/env.h"
#include "platform/process_runner.h"
#include "platform/status.h"

namespace tarnway {

// The entries of the configuration file that name an archiver, by their
// number there.
enum class ArchiverEntry {
  kZipUnpacker = 3,
  kArjUnpacker = 4,
  kLhaUnpacker = 5,
  kDefaultPacker = 6,
  kDatabasePacker = 7,
};

// What became of an archiver operation.
struct ArchiverRun {
  ArchiverEntry entry = ArchiverEntry::kZipUnpacker;
  std::string configured;  // the program as the command line names it ("unzip")
  std::string program;     // its full name where it was found, else ""
  ProgramResult result;    // how it ended, once it was started
  // The operation failed for the archiver's sake (not found, not started,
  // ended badly), not for the file system's around it.
  bool failed = false;
};

// Unpacks `archive` into `work_dir` with the unpacker for its kind. The
// symbolic links directly in the work directory are removed right before and
// right after the unpacker runs.
Status UnpackArchive(Env& env, const ArcConfig& config, const std::string& archive,
                     const std::string& work_dir, ArchiverRun* run = nullptr);

// Runs DatabasePacker with `database_archive` as "%1" and `work_dir` as "%2".
Status PackDatabase(Env& env, const ArcConfig& config, const std::string& database_archive,
                    const std::string& work_dir, ArchiverRun* run = nullptr);

// Runs DefaultPacker with `packet` as "%1" and `work_dir` as "%2".
Status AddDummyToPacket(Env& env, const ArcConfig& config, const std::string& packet,
                        const std::string& work_dir, ArchiverRun* run = nullptr);

// The program that DefaultPacker names is Info-ZIP zip, which can add the
// dummy file to a zip packet only.
bool DefaultPackerIsZip(const ArcConfig& config);

// Why the archiver of `run` failed (`failed` set) with `status`, in words for
// a failure line: the
// entry, the program as configured and the configuration file
// (`config_file`, "" for the built-in values) when it could not be run, else
// the program and how it ended, with what its exit code means where the
// program is one of Debian's archivers ("the database packer /usr/bin/zip
// failed with exit code 14: disk full or write error").
std::string ArchiverFailure(const ArchiverRun& run, Status status, std::string_view config_file);

}  // namespace tarnway
