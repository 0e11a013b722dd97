// Recognising an archive from its first five bytes; the name never counts.
#pragma once

#include <string>

#include "platform/env.h"

namespace tarnway {

enum class ArchiveKind { kUnknown = 0, kZip = 1, kArj = 2, kLha = 3, kArc = 4 };

// The kind of the archive, tested in the order zip ("PK"), ARJ (header mark
// 60 EA and a basic header size of 1 to 2600), LHA ("-lh" at byte 2), ARC
// (1A). kUnknown when nothing matches or five bytes cannot be read.
ArchiveKind DetectArchiveKind(Env& env, const std::string& archive);

}  // namespace tarnway
