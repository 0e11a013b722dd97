#include "common/packet_names.h"

namespace tarnway {

namespace {

// Characters that would make a name reach another directory, act as a
// wildcard, or be cut short by the host.
bool HoldsUnsafeCharacter(std::string_view name) {
  return name.find_first_of(std::string_view("/\\:*?\0", 6)) != std::string_view::npos;
}

}  // namespace

bool IsSafePacketFileName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  return !HoldsUnsafeCharacter(name);
}

bool IsSafeBbsId(std::string_view id) {
  if (id.empty() || id.front() == '.') return false;
  return !HoldsUnsafeCharacter(id);
}

}  // namespace tarnway
