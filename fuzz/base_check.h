// Properties every message base must have after an import or a repack,
// checked on a MemoryFileSystem directory.
#pragma once

#include <initializer_list>
#include <map>
#include <string>
#include <string_view>

#include "platform/testing/memory_file_system.h"

namespace tarnway::fuzz {

// MESSAGES.DAT holds whole blocks, every index whole records, and every
// index record names the header block of a valid message that lies wholly
// inside MESSAGES.DAT (block 1, the producer or notice block, is no message).
void CheckBaseIsWhole(const MemoryFileSystem& fs, const std::string& dir);

// The indexes of the directory (what "*.NDX" finds), by upper-case name,
// with their bytes.
std::map<std::string, std::string> IndexFiles(const MemoryFileSystem& fs,
                                              const std::string& dir);

// The files of `dir`, by upper-case name, with their bytes.
std::map<std::string, std::string> FilesByName(const MemoryFileSystem& fs, const std::string& dir);

// What a whole run leaves in the packet directory `dir` however it ends: not
// its own directory, and no lock held.
void CheckRunLeftNoDirectoryOrLock(MemoryFileSystem& fs, const std::string& dir);

// The packet directory `dir`, whose files were `before`, gained only the
// database archive, the lock and files with the extensions `may_add`; a
// database archive (*.TWY) holds the one that was there or, when the run
// packed one, the whole `packed`.
void CheckPacketDirectoryGainedOnly(const MemoryFileSystem& fs, const std::string& dir,
                                    const std::map<std::string, std::string>& before,
                                    std::initializer_list<std::string_view> may_add,
                                    const std::string* packed);

}  // namespace tarnway::fuzz
