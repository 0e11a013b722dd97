// A file layer that passes every call on to another and counts the read and
// write calls made on the files of the message base, by kind of file: the
// message files (MESSAGES.DAT, MESSAGES.TMP), the conference indexes (*.NDX,
// *.IDX) and the two lists the import writes record by record, the personal
// and the old-replies index (PERSONAL.* and <key>.*, scratch files included).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "platform/file_system_wrapper.h"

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

class CountingFileSystem : public FileSystemWrapper {
 public:
  CountingFileSystem(FileSystem& inner, std::string list_key)
      : FileSystemWrapper(inner), list_key_(std::move(list_key)) {}

  const CallCounts& counts(FileKind kind) const { return counts_[static_cast<int>(kind)]; }

  Status Open(const std::string& name, OpenMode mode, std::unique_ptr<File>* file) override;

 private:
  std::string list_key_;
  CallCounts counts_[4];
};

}  // namespace tarnway::bench
