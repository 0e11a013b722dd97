// An in-memory FileSystem with the host layer's rules (names without regard
// to case, ordinary files only, read-only files refused for writing), plus
// what tests need: fault injection. The calls a test counts are recorded by
// RecordingFileSystem in front of it.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/file_system.h"

namespace tarnway {

class MemoryFileSystem : public FileSystem {
 public:
  MemoryFileSystem();

  // --- Setup and inspection ---
  void AddDirectory(const std::string& dir);  // "work/" or "work"
  void WriteFile(const std::string& path, const std::string& data,
                 std::uint32_t stamp = 0);
  // The content of a file; empty when it does not exist.
  std::string ReadFile(const std::string& path) const;
  bool Exists(const std::string& path) const;
  void SetReadOnly(const std::string& path, bool read_only = true);
  // Files are executable unless a test says otherwise.
  void SetExecutable(const std::string& path, bool executable);
  // An entry that is not an ordinary file (a link, a directory, ...).
  void AddSpecialEntry(const std::string& path);
  // Names as stored in `dir`, ordinary files only, in search order.
  std::vector<std::string> List(const std::string& dir) const;

  // Another process holds the lock of `path` for the next `tries` tries
  // (negative: for good).
  void HoldLockElsewhere(const std::string& path, int tries = -1);
  // Whether this process holds the lock of `path`.
  bool LockHeld(const std::string& path) const;
  // How often TryLock was called.
  int lock_tries() const { return lock_tries_; }

  // --- Faults ---
  // Every write after `n` more successful writes fails with 101, writing
  // nothing; a negative n turns the fault off.
  void FailWritesAfter(int n);
  // The total bytes all files may hold; a write that would pass it writes
  // what fits and fails with 101 (a full disk). Negative: no limit.
  void SetCapacity(std::int64_t bytes);

  // --- FileSystem ---
  Status Open(const std::string& name, OpenMode mode, std::unique_ptr<File>* file) override;
  Status Find(const std::string& pattern, std::vector<std::string>* names) override;
  Status Remove(const std::string& name) override;
  Status Rename(const std::string& from, const std::string& to) override;
  Status Replace(const std::string& from, const std::string& to) override;
  // Memory holds nothing to put down on a disk; the directory must exist.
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

  struct Node {
    std::string name;  // as stored
    std::string data;
    std::uint32_t stamp = 0;
    bool read_only = false;
    bool special = false;
    bool executable = true;
  };

 private:
  class MemoryFile;
  using Directory = std::map<std::string, std::shared_ptr<Node>>;  // key: folded name

  Directory* FindDirectory(const std::string& dir);
  const Directory* FindDirectory(const std::string& dir) const;
  std::shared_ptr<Node> Lookup(const std::string& path) const;
  std::int64_t UsedBytes() const;
  // Decides how many of `n` bytes a write at `pos` of a file of `size` bytes
  // may put down; bytes written over old ones take no new room. False: fail.
  bool AdmitWrite(std::size_t n, std::size_t pos, std::size_t size, std::size_t* allowed);

  std::map<std::string, Directory> dirs_;  // key: directory text with "/" ("" = current)
  int writes_before_failure_ = -1;
  std::int64_t capacity_ = -1;
  std::uint32_t default_stamp_ = 0;
  class MemoryLock;
  std::map<std::string, int> held_elsewhere_;  // folded path -> tries left
  std::map<std::string, bool> held_here_;      // folded path
  int lock_tries_ = 0;
};

}  // namespace tarnway
