// A FileSystem that passes every call on, and stops the fuzzer when a name
// reaches outside the directories the run may use: every path must be one of
// them followed by a plain name (no separator, not "." or "..").
#pragma once

#include <algorithm>
#include <cstdio>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "platform/file_system_wrapper.h"

namespace tarnway::fuzz {

class ConfinedFileSystem : public FileSystemWrapper {
 public:
  // Each directory is given with its trailing slash, as "pk/". Without it, "pk/A.DAT" would leave
  // "/A.DAT" as the name and be refused for the separator.
  ConfinedFileSystem(FileSystem& inner, std::initializer_list<std::string> dirs)
      : FileSystemWrapper(inner), dirs_(dirs) {}

  Status Open(const std::string& name, OpenMode mode, std::unique_ptr<File>* file) override {
    Confine(name);
    return FileSystemWrapper::Open(name, mode, file);
  }
  Status Find(const std::string& pattern, std::vector<std::string>* names) override {
    // A search for no name in one of the run's directories (a file of an
    // empty name: the directory itself) finds nothing outside it.
    if (std::find(dirs_.begin(), dirs_.end(), pattern) == dirs_.end()) Confine(pattern);
    return FileSystemWrapper::Find(pattern, names);
  }
  Status Remove(const std::string& name) override {
    Confine(name);
    return FileSystemWrapper::Remove(name);
  }
  Status Rename(const std::string& from, const std::string& to) override {
    Confine(from);
    Confine(to);
    return FileSystemWrapper::Rename(from, to);
  }
  Status Replace(const std::string& from, const std::string& to) override {
    Confine(from);
    Confine(to);
    return FileSystemWrapper::Replace(from, to);
  }
  Status SyncDirectory(const std::string& dir) override {
    ConfineDirectory(dir);
    return FileSystemWrapper::SyncDirectory(dir);
  }
  Status GetStamp(const std::string& name, std::uint32_t* stamp) override {
    Confine(name);
    return FileSystemWrapper::GetStamp(name, stamp);
  }
  Status SetStamp(const std::string& name, std::uint32_t stamp) override {
    Confine(name);
    return FileSystemWrapper::SetStamp(name, stamp);
  }
  Status CheckProgram(const std::string& path) override {
    Confine(path);
    return FileSystemWrapper::CheckProgram(path);
  }
  Status GetDirectoryId(const std::string& dir, DirectoryId* id) override {
    ConfineDirectory(dir);
    return FileSystemWrapper::GetDirectoryId(dir, id);
  }
  Status RemoveSymlinks(const std::string& dir) override {
    ConfineDirectory(dir);
    return FileSystemWrapper::RemoveSymlinks(dir);
  }
  Status MakeDirectory(const std::string& dir) override {
    // A run makes its own directories inside its own, one level at a time;
    // names in them are then the run's too.
    std::string inside = dir;
    if (!inside.empty() && inside.back() == '/') inside.pop_back();
    Confine(inside);
    dirs_.push_back(inside + "/");
    return FileSystemWrapper::MakeDirectory(dir);
  }
  Status RemoveDirectory(const std::string& dir) override {
    std::string inside = dir;
    if (!inside.empty() && inside.back() == '/') inside.pop_back();
    Confine(inside);
    return FileSystemWrapper::RemoveDirectory(dir);
  }
  Status ListDirectory(const std::string& dir, std::vector<DirectoryEntry>* entries) override {
    ConfineDirectory(dir);
    return FileSystemWrapper::ListDirectory(dir, entries);
  }
  Status TryLock(const std::string& name, std::unique_ptr<FileLock>* lock) override {
    Confine(name);
    return FileSystemWrapper::TryLock(name, lock);
  }

 private:
  void ConfineDirectory(const std::string& dir) const {
    for (const std::string& allowed : dirs_) {
      if (dir == allowed) return;
    }
    std::fprintf(stderr, "directory: %s\n", dir.c_str());
    Fail("a directory outside the run's own is used");
  }
  void Confine(const std::string& path) const {
    for (const std::string& allowed : dirs_) {
      if (path.compare(0, allowed.size(), allowed) != 0) continue;
      const std::string name = path.substr(allowed.size());
      if (!name.empty() && name != "." && name != ".." &&
          name.find_first_of("/\\") == std::string::npos) {
        return;
      }
    }
    std::fprintf(stderr, "name: %s\n", path.c_str());
    Fail("a name reaches outside the directories of the run");
  }

  std::vector<std::string> dirs_;
};

}  // namespace tarnway::fuzz
