// The layout of the configuration file and of the settings files: pairs of
// lines, a description that is never interpreted, then a value.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include "platform/file_system.h"

namespace tarnway {

// Reads the value lines of the first `lengths.size()` pairs of the file at
// `path`, each cut to its length (the rest of a longer line is skipped); a
// pair missing at the end of the file gives an empty value. A read error ends
// the reading: `values` then holds the values read before it, and nothing
// after the error is taken from the file. False, with `values` empty, when
// the file cannot be opened. `error`, when given, gets the failure to open
// or read the file (0 when it was read whole).
bool ReadValueLines(FileSystem& fs, const std::string& path,
                    std::span<const std::size_t> lengths, std::vector<std::string>* values,
                    Status* error = nullptr);

// Writes the pairs of `descriptions` and `values`, as StoreTextFile does:
// under `temp_path` first, which takes the real name only when complete and
// on the disk.
Status WriteValueLines(FileSystem& fs, const std::string& path, const std::string& temp_path,
                       std::span<const char* const> descriptions,
                       const std::vector<std::string>& values);

}  // namespace tarnway
