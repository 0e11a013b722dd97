// Storing a file so that neither a crash nor a power loss can leave a part of
// it under its name: the new file's data goes down on the disk before it is
// renamed over the old one, and the directory's entries go down after. Until
// the rename the old file is whole under the name; after the directory is put
// down the new one is, whatever the file system's order of writes.
#pragma once

#include <memory>
#include <string>

#include "platform/file_system.h"
#include "platform/status.h"

namespace tarnway {

// Puts the file `from` down on the disk, renames it over `to` in one step
// (FileSystem::Replace: a replaced file hands on its permissions) and puts
// `to`'s directory down. A failure before the rename leaves `to` as it was
// and `from` in place; a failure of the last step leaves `to` holding the new
// data, which a power loss may still take back.
Status ReplaceDurably(FileSystem& fs, const std::string& from, const std::string& to);

// The same for a file the caller has open: `from_file`, open on `from`, is
// put down (what its StartWriteOut began is waited for), closed, and `from`
// renamed over `to`. The caller can so start the writing, check the file
// while the disk writes it, and then hand it here.
Status ReplaceDurably(FileSystem& fs, std::unique_ptr<File> from_file, const std::string& from,
                      const std::string& to);

}  // namespace tarnway
