// Status values shared by every layer: a signed 16-bit result, 0 for success,
// a positive MS-DOS error number for a failed system service, and the negative
// values of the archiver operations.
#pragma once

#include <cstdint>

namespace tarnway {

using Status = std::int16_t;

inline constexpr Status kOk = 0;
inline constexpr Status kFileNotFound = 2;
inline constexpr Status kPathNotFound = 3;
inline constexpr Status kTooManyOpenFiles = 4;
inline constexpr Status kAccessDenied = 5;
inline constexpr Status kInvalidHandle = 6;
inline constexpr Status kNotEnoughMemory = 8;
inline constexpr Status kInvalidFormat = 11;
inline constexpr Status kInvalidData = 13;
inline constexpr Status kDiskReadError = 100;
inline constexpr Status kDiskWriteError = 101;
inline constexpr Status kFileNotOpen = 103;

// Archiver operations.
inline constexpr Status kNoUnpacker = -1;       // also: packer not found
inline constexpr Status kArchiverFailed = -5;   // ran, but exited non-zero or was killed

// Converts a host errno value into the MS-DOS error number it stands for.
// `writing` selects 101 instead of 100 for generic I/O failures.
Status StatusFromErrno(int err, bool writing = false);

}  // namespace tarnway
