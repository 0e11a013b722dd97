/*
 * Sorts packet file names by their text alone, without looking at the disk. The two safety tests
 * share one set of forbidden characters, and the bulletin and text-file tests build on them and on
 * the read-marks patterns.
 */
#include "common/packet_names.h"

#include "platform/wildcard.h"

namespace tarnway {

namespace {

// Characters that would make a name reach another directory, act as a
// wildcard, or be cut short by the host.
bool HoldsUnsafeCharacter(std::string_view name) {
  // The length 6 is given because the set ends in a NUL: taken as a plain C string it would stop
  // there and lose that character.
  return name.find_first_of(std::string_view("/\\:*?\0", 6)) != std::string_view::npos;
}

}  // namespace

bool IsSafePacketFileName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  return !HoldsUnsafeCharacter(name);
}

bool IsSafeBbsId(std::string_view id) {
  // Refusing a leading dot covers "." and ".." as well. The file-name test above refuses just
  // those two, so ".x" passes there but not here.
  if (id.empty() || id.front() == '.') return false;
  return !HoldsUnsafeCharacter(id);
}

bool IsReadMarksName(std::string_view name) {
  return WildcardMatch(kMultiMailMarksPattern, name) || WildcardMatch(kBlueMailMarksPattern, name);
}

std::string PointerFileName(std::string_view bbs_id) {
  return IsSafeBbsId(bbs_id) ? std::string(bbs_id) + ".PTR" : std::string();
}

bool IsBulletinName(std::string_view name, std::string_view bbs_id) {
  return WildcardMatch("BLT*.*", name) && !SameName(name, PointerFileName(bbs_id)) &&
         !IsReadMarksName(name);
}

bool IsPacketTextFileName(std::string_view name) {
  if (!IsSafePacketFileName(name) || WildcardMatch("*.NDX", name) || IsReadMarksName(name)) {
    return false;
  }
  for (const char* kept :
       {"MESSAGES.DAT", "HEADERS.DAT", "VOTING.DAT", "CONTROL.DAT", "NEWFILES.DAT"}) {
    if (SameName(name, kept)) return false;
  }
  return true;
}

}  // namespace tarnway
