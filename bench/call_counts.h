// The read and write calls made on the files of the message base, by kind
// of file: the message files (MESSAGES.DAT, MESSAGES.TMP), the conference
// indexes (*.NDX, *.IDX) and the two lists the import writes record by
// record, the personal and the old-replies index (PERSONAL.* and <key>.*,
// scratch files included): as the recording file layer of the tests saw
// them, or as strace saw a whole run.
#pragma once

#include <cstdint>
#include <string>

#include "platform/testing/recording_file_system.h"

namespace tarnway::bench {

enum class FileKind { kMessages, kIndex, kList, kOther };

struct CallCounts {
  std::int64_t reads = 0;
  std::int64_t writes = 0;
  std::int64_t bytes_read = 0;
  std::int64_t bytes_written = 0;
  std::int64_t record_writes = 0;  // writes of a single 5-byte index record
};

// The kind of a file name (with or without its directory); `list_key` is the
// old-replies conference.
FileKind KindOf(const std::string& name, const std::string& list_key);

// The calls `fs` recorded on the files of `kind`.
CallCounts CountCalls(const RecordingFileSystem& fs, FileKind kind, const std::string& list_key);

}  // namespace tarnway::bench
