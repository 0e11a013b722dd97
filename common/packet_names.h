// The names of a packet's files. A packet comes from a remote system: a name
// read from its CONTROL.DAT is used only when it can name nothing but a plain
// file directly in the work or packet directory, and none of the files that
// only look like what it names.
#pragma once

#include <string>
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

// The readers' read marks: MultiMail's BASE.red, blueMail's BBSID.xti.
inline constexpr const char* kMultiMailMarksPattern = "*.RED";
inline constexpr const char* kBlueMailMarksPattern = "*.XTI";
bool IsReadMarksName(std::string_view name);

// The BBS's pointer file, `bbs_id` + ".PTR"; "" for an id that names no file.
std::string PointerFileName(std::string_view bbs_id);

// A bulletin of the BBS `bbs_id`: a name that matches BLT*.* and is neither
// the BBS's pointer file (BLTNET.PTR of the BBS BLTNET) nor a reader's marks
// file (BLTNET.RED, which MultiMail names after a packet BLTNET.QWK).
bool IsBulletinName(std::string_view name, std::string_view bbs_id);

// A welcome, news or goodbye file name that names a text file of the packet:
// a safe name, and none of the files the stored base keeps for itself, whose
// copy the work directory holds after the import whatever the packet sent:
// the messages with their extended headers and votes, the control file, the
// new-files listing, the indexes (*.NDX) and the readers' marks. The ageing
// of a news file so named would erase the base's own.
bool IsPacketTextFileName(std::string_view name);

}  // namespace tarnway
