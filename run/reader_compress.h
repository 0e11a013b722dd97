// Tarnway as the reader's compress command. A reader adds its read marks to
// the archive it opened when it leaves it: MultiMail runs its compress
// command as "COMMAND ARCHIVE FILE..." in its work directory (it makes its
// reply packet the same way), blueMail runs "zip -j ARCHIVE FILE". In the
// daily flow the archive opened is the new packet, which Tarnway has
// imported and then deleted or marked, and which the next download
// replaces: marks added to it are lost, and a deleted packet comes back
// holding nothing but the marks.
//
// Given as the compress command, `tarnway --compress 'COMMAND'` stores the
// marks where the next import finds them instead: when the one file added is
// a marks file (*.RED, *.XTI) and the work directory shows a stored base
// (the archive is BBSID + DatabaseExt, or the work directory holds the
// base's list of imported packets, which only an import or the stored base
// put there), the marks are carried to the layout of the stored base
// BBSID + DatabaseExt beside the archive and stored in it: unpacked, carried
// and packed in the run's own directory beside the packets, and renamed
// over the stored base in one step, under the BBS's lock. The archive
// itself is left alone. Every other use (the reply packet, marks for a
// packet shown as it is) runs COMMAND with the archive and the files, as
// the reader would have, untouched; no shell is involved.
#pragma once

#include <string>
#include <vector>

#include "platform/env.h"

namespace tarnway {

// Returns the process's exit code: what COMMAND gave when it ran, 0 when
// the marks were stored (or there was no stored base to keep them in,
// which standard error says), otherwise the failed step's status, which
// standard error names.
int RunReaderCompress(Env& env, const std::string& command, const std::string& archive,
                      const std::vector<std::string>& files);

}  // namespace tarnway
