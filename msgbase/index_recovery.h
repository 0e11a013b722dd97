// Conference indexes for packets that arrive without them, or with indexes
// that point elsewhere than at messages. Many doors can leave the
// <conference>.NDX files out of a QWK packet (the sender's option), and the
// import only takes messages that an index lists; such a packet's indexes
// are rebuilt from its message file before the import.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/env.h"
#include "platform/status.h"

namespace tarnway {

// Gives the staged packet in `work_dir` conference indexes that point at
// its messages, built from MESSAGES.TMP when the packet's own cannot be
// used: when it has none (no *.IDX other than PERSONAL.IDX and
// `old_replies_key` + ".IDX"), or when a record of one of them points at no
// message header (below block 2, past the end of MESSAGES.TMP, or at a
// block that fails HeaderIsValid), as when a door indexes text blocks.
// Readers drop every index of a base for one such record, and the import
// would lose the message it stood for. In the second case the console says
// so in one line, and the packet's conference indexes are replaced.
//
// The indexes are built by walking MESSAGES.TMP from block 2 (block 1 is the
// producer's) header by header, each header's BlockCount leading to the
// next, and writing a record for every message to the staged index of its
// header's ConfNumber: the index the BBS would have sent, 001.NDX for
// conference 1, under its staged name 001.IDX. Records keep the order of the
// message file. Messages of the old-replies conference get no record, as the
// import leaves that packet index alone.
//
// A damaged header (one that fails HeaderIsValid or runs past the end of the
// file) gets no record, and the walk resynchronises: it looks block by block
// for the next valid header that lies wholly in the file and is followed by
// another valid header or by the end of the file. A text block that merely
// looks like a header is thus not taken for a message.
//
// A packet whose indexes all point at headers is left alone. Returns 0, or
// the first error that stopped the work: MESSAGES.TMP or a packet index
// could not be measured, opened or read, a packet index could not be
// erased, or an index could not be written; the indexes are then
// incomplete and the packet must not be imported from them.
Status BuildConferenceIndexesFromHeaders(Env& env, const std::string& work_dir,
                                         std::string_view old_replies_key);

// The staged packet's conference indexes in the order the directory search
// finds them: every *.IDX but PERSONAL.IDX and `old_replies_key` + ".IDX".
Status PacketConferenceIndexes(FileSystem& fs, const std::string& work_dir,
                               std::string_view old_replies_key,
                               std::vector<std::string>* indexes);

// The second half of BuildConferenceIndexesFromHeaders, for a caller that
// has checked the records itself: `damaged` names the first of the packet's
// conference indexes with a record that points at no message header, or is
// empty when the packet has no conference index. The console line (for a
// damaged index), the packet's indexes erased, and new ones built from the
// headers; the status as BuildConferenceIndexesFromHeaders returns it.
Status RebuildConferenceIndexes(Env& env, const std::string& work_dir,
                                std::string_view old_replies_key, const std::string& damaged);

}  // namespace tarnway
