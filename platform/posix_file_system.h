// The host's file services with MS-DOS semantics. A name's file part is
// found whatever the case of its letters (the exact spelling first, then a
// scan of its directory); names are created as spelled. Symbolic links are
// never followed and never count as files, and a file without any write
// permission bit is read-only for everyone, root included.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/file_system.h"

namespace tarnway {

class PosixFileSystem : public FileSystem {
 public:
  Status Open(const std::string& name, OpenMode mode,
              std::unique_ptr<File>* file) override;
  Status Find(const std::string& pattern, std::vector<std::string>* names) override;
  Status Remove(const std::string& name) override;
  Status Rename(const std::string& from, const std::string& to) override;
  Status Replace(const std::string& from, const std::string& to) override;
  Status SyncDirectory(const std::string& dir) override;
  Status GetStamp(const std::string& name, std::uint32_t* stamp) override;
  Status SetStamp(const std::string& name, std::uint32_t stamp) override;
  Status CheckProgram(const std::string& path) override;
  Status GetDirectoryId(const std::string& dir, DirectoryId* id) override;
  Status RemoveSymlinks(const std::string& dir) override;
  Status MakeDirectory(const std::string& dir) override;
  Status RemoveDirectory(const std::string& dir) override;
  Status ListDirectory(const std::string& dir, std::vector<DirectoryEntry>* entries) override;
  Status TryLock(const std::string& name, std::unique_ptr<FileLock>* lock) override;
};

}  // namespace tarnway
