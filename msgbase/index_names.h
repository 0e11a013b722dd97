// The names of a base's index files. A conference's index is named by its
// number written with at least three digits (001.NDX, 1234.NDX, 65535.NDX),
// as readers look for it; the index names before the dot (001, PERSONAL,
// 5000) are the keys the conference rules are written for.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/file_system.h"
#include "platform/status.h"

namespace tarnway {

// The key of an index file: its name before the first dot (001 for 001.NDX,
// PERSONAL for PERSONAL.NDX).
std::string ConferenceKey(std::string_view file_name);

// "001" + extension, "1234" + extension: the name readers give conference
// `number`'s index.
std::string ConferenceIndexName(std::uint16_t number, std::string_view extension = ".NDX");

// The key of conference `number`'s index: "007", "5000".
std::string ConferenceKeyOf(std::uint16_t number);

// The conference number of an index key made of decimal digits only ("1",
// "001", "0001", "65535"); none for any other key (PERSONAL) or a number
// above 65535.
std::optional<std::uint16_t> ConferenceNumberOf(std::string_view key);

// The name a found index file takes in the base: a conference's index under
// the name readers look for (0001.ndx -> 001 + extension, 1234.ndx -> 1234 +
// extension), any other key as it is, with `extension`.
std::string CanonicalIndexName(std::string_view file_name, std::string_view extension);

// Gives every *.NDX of `work_dir` the name CanonicalIndexName gives it with
// `extension`: ".IDX" stages a packet's indexes, ".NDX" names a stored
// base's as readers look for them. An index whose name is taken already
// (a packet with 001.NDX and 0001.ndx) has its records appended to the
// one of that name, so that each conference has one index. Returns the
// first failure to search, rename, append or erase.
Status GiveIndexesTheirNames(FileSystem& fs, const std::string& work_dir,
                             std::string_view extension);

}  // namespace tarnway
