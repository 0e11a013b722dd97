// Recognising an archive from its first five bytes; the name never counts.
#pragma once

#include <string>

#include "platform/env.h"

namespace tarnway {

enum class ArchiveKind { kUnknown = 0, kZip = 1, kArj = 2, kLha = 3, kArc = 4 };

// What a look at an archive found: its kind, or why it has none.
struct ArchiveProbe {
  enum class Outcome {
    kRead,          // five bytes were read; `kind` tells what they are
    kMissing,       // no entry of that name (or no such directory)
    kNotAFile,      // the name is a directory, a link, a device or a pipe
    kUnreadable,    // opening or reading failed; `error` says how
    kTooShort,      // fewer than five bytes
  };
  Outcome outcome = Outcome::kRead;
  ArchiveKind kind = ArchiveKind::kUnknown;
  Status error = kOk;
};

// Opens the archive for reading only, so that a read-only archive can be
// unpacked, and tests its first bytes in the order zip ("PK"), ARJ (header
// mark 60 EA and a basic header size of 1 to 2600), LHA ("-lh" at byte 2),
// ARC (1A).
ArchiveProbe ProbeArchive(Env& env, const std::string& archive);

// The kind of the archive; kUnknown when nothing matches or five bytes
// cannot be read.
ArchiveKind DetectArchiveKind(Env& env, const std::string& archive);

// Why no unpacker takes the archive, in words for a diagnostic line ("the
// archive does not exist", ...).
std::string WhyNoUnpacker(const ArchiveProbe& probe);

}  // namespace tarnway
