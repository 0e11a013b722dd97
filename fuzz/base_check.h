// Properties every message base must have after an import or a repack,
// checked on a MemoryFileSystem directory.
#pragma once

#include <map>
#include <string>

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

}  // namespace tarnway::fuzz
