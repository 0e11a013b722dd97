// Checks for names read from a packet's CONTROL.DAT. A packet comes from a
// remote system: a name it gives is used only when it can name nothing but a
// plain file directly in the work or packet directory.
#pragma once

#include <string_view>

namespace tarnway {

// A welcome, news or goodbye file name that may be looked up, renamed,
// erased or stamped in the work directory: not empty, not "." or "..", and
// free of directory separators ("/", "\"), drive colons, wildcards ("*",
// "?") and NUL bytes. Any other name names no file.
bool IsSafePacketFileName(std::string_view name);

// A BBS id that may name the settings file (BbsId + ".SET") and the database
// archive (BbsId + DatabaseExt): not empty, not beginning with ".", and free
// of separators, colons, wildcards and NUL bytes.
bool IsSafeBbsId(std::string_view id);

}  // namespace tarnway
