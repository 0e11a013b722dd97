// Archives that are only unpacked, never imported: reply packets and stored
// database archives.
#pragma once

#include <string>

#include "config/arc_config.h"

namespace tarnway {

// True when the archive's own name (its directories left out) holds ".REP" or
// the database extension, letter case not counting. An empty DatabaseExt is
// held by every name, so every archive is then only unpacked.
bool IsPlainUnpack(const ArcConfig& config, const std::string& archive);

}  // namespace tarnway
