// Conference indexes for packets that arrive without them. Many doors can
// leave the <conference>.NDX files out of a QWK packet (the sender's option),
// and the import only takes messages that an index lists; such a packet's
// indexes are rebuilt from its message file before the import.
#pragma once

#include <string>
#include <string_view>

#include "platform/env.h"
#include "platform/status.h"

namespace tarnway {

// When the staged packet in `work_dir` holds MESSAGES.TMP but no conference
// index (no *.IDX other than PERSONAL.IDX and `old_replies_key` + ".IDX"),
// walks MESSAGES.TMP from block 2 (block 1 is the producer's) header by
// header, each header's BlockCount leading to the next, and writes a record
// for every message to the staged index of its header's ConfNumber: the
// index the BBS would have sent, 001.NDX for conference 1, under its staged
// name 001.IDX. Records keep the order of the message file. Messages of the
// old-replies conference get no record, as the import leaves that packet
// index alone.
//
// A damaged header (one that fails HeaderIsValid or runs past the end of the
// file) gets no record, and the walk resynchronises: it looks block by block
// for the next valid header that lies wholly in the file and is followed by
// another valid header or by the end of the file. A text block that merely
// looks like a header is thus not taken for a message.
//
// A packet that carries its indexes is left alone. Returns 0, or the first
// error that stopped the walk: MESSAGES.TMP could not be opened or read, or an
// index could not be written; the indexes are then incomplete and the packet
// must not be imported from them.
Status BuildMissingConferenceIndexes(Env& env, const std::string& work_dir,
                                     std::string_view old_replies_key);

}  // namespace tarnway
