#include "archive/plain_unpack.h"

namespace tarnway {

bool IsPlainUnpack(const ArcConfig& config, const std::string& archive) {
  return archive.find(".REP") != std::string::npos ||
         archive.find(config.DatabaseExt) != std::string::npos;
}

}  // namespace tarnway
