// The files a reader leaves in a stored base beside the messages: the read
// marks (BBSID.RED, one status byte per message the indexes list) and the
// extended headers (HEADERS.DAT, one "[hex offset]" section per message),
// for measuring the runs that carry them.
#pragma once

#include <string>

namespace tarnway::bench {

// Writes both files into the base in `dir`, built from its indexes: every
// other message read, and a section with a long subject and a message id
// for every message. Ends the benchmark with a message when it cannot.
void AddReaderFiles(const std::string& dir);

}  // namespace tarnway::bench
