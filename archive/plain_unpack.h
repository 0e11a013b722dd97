// Archives that are only unpacked, never imported: reply packets and stored
// database archives.
#pragma once

#include <string>

#include "config/arc_config.h"

namespace tarnway {

// True when the archive text, directories included, holds ".REP" or the
// database extension as a case-sensitive substring. An empty DatabaseExt is
// held by every text, so every archive is then only unpacked.
bool IsPlainUnpack(const ArcConfig& config, const std::string& archive);

}  // namespace tarnway
