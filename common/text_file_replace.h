// Writing a whole text file so that it is never seen half-written: the lines
// go to a temporary file in the same directory, which takes the real name
// only once every line is down. A write that fails (a full disk) or a run
// that is killed on the way leaves the previous file whole.
#pragma once

#include <string>
#include <vector>

#include "platform/file_system.h"
#include "platform/status.h"

namespace tarnway {

// Writes `lines` (each ended by CR LF) to `temp_path`, then renames it over
// `path` (FileSystem::Replace: a replaced file's permissions stay, a new one
// gets the umask's). On any failure the temporary file is erased and the
// status of the failed step is returned; `path` is then as it was. A
// read-only `path` is never replaced (5). For files of the work directory,
// which the database archive takes in whole.
Status ReplaceTextFile(FileSystem& fs, const std::string& path,
                       const std::string& temp_path,
                       const std::vector<std::string>& lines);

// As ReplaceTextFile, for a file kept beside the packets (the settings, the
// configuration), which must survive a power loss: the temporary file goes
// down on the disk before the rename and the directory after it
// (ReplaceDurably). When only that last step fails, `path` already holds the
// new lines and the failure is returned.
Status StoreTextFile(FileSystem& fs, const std::string& path, const std::string& temp_path,
                     const std::vector<std::string>& lines);

}  // namespace tarnway
