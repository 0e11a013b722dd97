// HEADERS.DAT: the extended headers of the messages in MESSAGES.DAT (long
// subjects and names, message ids, reply links), as QWKE packets carry them.
// It is an INI-like text of sections, each opened by a line "[hex offset]"
// that names the byte offset of its message's header in MESSAGES.DAT:
//
//   [80]
//   Subject: A subject longer than the header's 25 characters
//   Message-ID: <1234@example.org>
//
// The offsets describe one MESSAGES.DAT. When messages move into another
// (the import appends a packet's messages to the base, the repack rebuilds
// the base), their sections are written again under the new offsets.
//
// The file comes from a remote system and is read defensively: lines before
// the first section, sections whose key is no hex number and repeats of a
// key (the first holds) are left out; a section is carried byte for byte.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "platform/status.h"

namespace tarnway {

// The files keyed by the header offsets of the messages in MESSAGES.DAT:
// their names in the base, staged from a packet, and while they are
// rewritten. HEADERS.DAT holds extended headers; Synchronet's VOTING.DAT
// holds an [offset] section for a poll or a vote besides [vote:...],
// [poll:...] and [close:...] sections, which name no offset and are left
// out. A vote, one block with no index record, is never imported, so its
// section goes too: no section is left to name a wrong message.
struct OffsetKeyedFile {
  const char* base;
  const char* staged;
  const char* scratch;
};
inline constexpr OffsetKeyedFile kOffsetKeyedFiles[] = {
    {"HEADERS.DAT", "HEADERS.TMP", "HEADERS.TM2"},
    {"VOTING.DAT", "VOTING.TMP", "VOTING.TM2"},
};

// A message copied from block `from` of one message file to block `to` of
// another (both 1-based header blocks).
struct BlockMove {
  std::int32_t from = 0;
  std::int32_t to = 0;
};

// "[" + lower-case hex of the header's byte offset + "]": the key line of
// the message whose header is block `block`, without its line end.
std::string HeadersSectionKey(std::int32_t block);

// Writes the sections that `source` holds for the moved messages under
// their new offsets, in the order `source` holds them (a message moved
// twice gets its section at each place, in the order of its moves), after
// the whole of `kept` when that names a file that exists. `source` is read
// once from the start; the memory taken is 4 bytes a move beside `moves`. The result is written to `scratch`, which then replaces
// `target`; `target` is erased when the result would be empty.
//
// Nothing is written when `source` does not exist, nor when no moved
// message has a section and `kept` is `target` (it stays as it is).
// Returns the first failure to read `source` or `kept`, or to write,
// close or rename the result; `target` is then left as it was.
Status RekeyHeaders(FileSystem& fs, const std::string& source, const std::string& kept,
                    const std::vector<BlockMove>& moves, const std::string& scratch,
                    const std::string& target);

}  // namespace tarnway
