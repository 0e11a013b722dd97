// Bases of file layers that stand in front of another one: every call is
// passed on to the target, so that a wrapper overrides only the calls it
// watches or changes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/file_system.h"

namespace tarnway {

// Owns the file it stands in front of, so destroying the wrapper destroys the target too. It does
// not call Close by itself: a caller that wants the status of closing must ask for it first, as
// CloseInto does.
class FileWrapper : public File {
 public:
  // `target` must not be null: the calls below dereference it without a check.
  explicit FileWrapper(std::unique_ptr<File> target) : target_(std::move(target)) {}

  Status Read(void* buf, std::size_t n, std::size_t* got) override {
    return target_->Read(buf, n, got);
  }
  Status Write(const void* buf, std::size_t n) override { return target_->Write(buf, n); }
  Status Seek(std::int64_t pos) override { return target_->Seek(pos); }
  Status Size(std::int64_t* size) override { return target_->Size(size); }
  Status Truncate() override { return target_->Truncate(); }
  Status Sync() override { return target_->Sync(); }
  // The one call here that File gives a body. Without this override the class would still compile,
  // and the request would end in that empty default instead of reaching the target.
  void StartWriteOut() override { target_->StartWriteOut(); }
  Status Close() override { return target_->Close(); }

 protected:
  File& target() { return *target_; }

 private:
  std::unique_ptr<File> target_;
};

// Holds the target by reference only, so the target must outlive the wrapper. Files are handed out
// as the target opened them; a layer that has to see reads and writes overrides Open as well and
// puts a FileWrapper around the result.
class FileSystemWrapper : public FileSystem {
 public:
  explicit FileSystemWrapper(FileSystem& target) : target_(target) {}
  // A copy would pass calls on to the original's target: a wrapper put in
  // front of another wrapper is given it as a FileSystem&.
  FileSystemWrapper(const FileSystemWrapper&) = delete;
  FileSystemWrapper& operator=(const FileSystemWrapper&) = delete;

  Status Open(const std::string& name, OpenMode mode, std::unique_ptr<File>* file) override {
    return target_.Open(name, mode, file);
  }
  Status Find(const std::string& pattern, std::vector<std::string>* names) override {
    return target_.Find(pattern, names);
  }
  Status Remove(const std::string& name) override { return target_.Remove(name); }
  Status Rename(const std::string& from, const std::string& to) override {
    return target_.Rename(from, to);
  }
  Status Replace(const std::string& from, const std::string& to) override {
    return target_.Replace(from, to);
  }
  Status SyncDirectory(const std::string& dir) override { return target_.SyncDirectory(dir); }
  Status GetStamp(const std::string& name, std::uint32_t* stamp) override {
    return target_.GetStamp(name, stamp);
  }
  Status SetStamp(const std::string& name, std::uint32_t stamp) override {
    return target_.SetStamp(name, stamp);
  }
  Status CheckProgram(const std::string& path) override { return target_.CheckProgram(path); }
  Status GetDirectoryId(const std::string& dir, DirectoryId* id) override {
    return target_.GetDirectoryId(dir, id);
  }
  Status RemoveSymlinks(const std::string& dir) override { return target_.RemoveSymlinks(dir); }
  Status MakeDirectory(const std::string& dir) override { return target_.MakeDirectory(dir); }
  Status RemoveDirectory(const std::string& dir) override { return target_.RemoveDirectory(dir); }
  Status ListDirectory(const std::string& dir, std::vector<DirectoryEntry>* entries) override {
    return target_.ListDirectory(dir, entries);
  }
  Status TryLock(const std::string& name, std::unique_ptr<FileLock>* lock) override {
    return target_.TryLock(name, lock);
  }

 protected:
  // For overrides in derived classes: a call made through this goes straight to the layer behind
  // and does not come back through the derived class's own overrides.
  FileSystem& target() { return target_; }

 private:
  FileSystem& target_;
};

}  // namespace tarnway
