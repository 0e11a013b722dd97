// A FileSystem that passes every call on, and stops the fuzzer when a name
// reaches outside the directories the run may use: every path must be one of
// them followed by a plain name (no separator, not "." or "..").
#pragma once

#include <cstdio>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "platform/file_system.h"

namespace tarnway::fuzz {

class ConfinedFileSystem : public FileSystem {
 public:
  ConfinedFileSystem(FileSystem& inner, std::initializer_list<std::string> dirs)
      : inner_(inner), dirs_(dirs) {}

  Status Open(const std::string& name, OpenMode mode, std::unique_ptr<File>* file) override {
    Confine(name);
    return inner_.Open(name, mode, file);
  }
  std::vector<std::string> Find(const std::string& pattern) override {
    Confine(pattern);
    return inner_.Find(pattern);
  }
  Status Remove(const std::string& name) override {
    Confine(name);
    return inner_.Remove(name);
  }
  Status Rename(const std::string& from, const std::string& to) override {
    Confine(from);
    Confine(to);
    return inner_.Rename(from, to);
  }
  Status Replace(const std::string& from, const std::string& to) override {
    Confine(from);
    Confine(to);
    return inner_.Replace(from, to);
  }
  Status GetStamp(const std::string& name, std::uint32_t* stamp) override {
    Confine(name);
    return inner_.GetStamp(name, stamp);
  }
  Status SetStamp(const std::string& name, std::uint32_t stamp) override {
    Confine(name);
    return inner_.SetStamp(name, stamp);
  }
  Status CheckProgram(const std::string& path) override {
    Confine(path);
    return inner_.CheckProgram(path);
  }
  Status GetDirectoryId(const std::string& dir, DirectoryId* id) override {
    ConfineDirectory(dir);
    return inner_.GetDirectoryId(dir, id);
  }
  void RemoveSymlinks(const std::string& dir) override {
    ConfineDirectory(dir);
    inner_.RemoveSymlinks(dir);
  }

 private:
  void ConfineDirectory(const std::string& dir) const {
    for (const std::string& allowed : dirs_) {
      if (dir == allowed) return;
    }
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

  FileSystem& inner_;
  std::vector<std::string> dirs_;
};

}  // namespace tarnway::fuzz
