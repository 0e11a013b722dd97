#include "archive/plain_unpack.h"

#include "common/file_helpers.h"
#include "common/text.h"
#include "platform/ascii_case.h"

namespace tarnway {

bool IsPlainUnpack(const ArcConfig& config, const std::string& archive) {
  // Readers name their reply packets in lower case (bbsid.rep); a directory
  // named MAIL.REP says nothing about the packets in it.
  std::string name = BaseName(archive);
  UpperCase(name);
  std::string database_ext = config.DatabaseExt;
  UpperCase(database_ext);
  return name.find(".REP") != std::string::npos || name.find(database_ext) != std::string::npos;
}

}  // namespace tarnway
