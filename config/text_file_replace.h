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
// `path`. On any failure the temporary file is erased and the status of the
// failed step is returned; `path` is then as it was. A read-only `path` is
// never replaced (5).
Status ReplaceTextFile(FileSystem& fs, const std::string& path,
                       const std::string& temp_path,
                       const std::vector<std::string>& lines);

}  // namespace tarnway
