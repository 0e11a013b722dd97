// For tests: a file system that passes everything to another one, counts the
// read calls made on each file it opened, and makes reads fail with 100 (a
// disk read error) while `fail_reads` is set.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/file_system.h"

namespace tarnway {

class ProbeFileSystem : public FileSystem {
 public:
  explicit ProbeFileSystem(FileSystem& inner) : inner_(inner) {}

  bool fail_reads = false;
  // Read calls on files opened under `name` (as spelled when opened).
  int reads(const std::string& name) const {
    auto it = reads_.find(name);
    return it == reads_.end() ? 0 : *it->second;
  }

  Status Open(const std::string& name, OpenMode mode, std::unique_ptr<File>* file) override {
    std::unique_ptr<File> real;
    const Status status = inner_.Open(name, mode, &real);
    if (status != kOk) return status;
    auto& count = reads_[name];
    if (!count) count = std::make_shared<int>(0);
    *file = std::make_unique<ProbeFile>(std::move(real), &fail_reads, count);
    return kOk;
  }
  std::vector<std::string> Find(const std::string& p) override { return inner_.Find(p); }
  Status Remove(const std::string& n) override { return inner_.Remove(n); }
  Status Rename(const std::string& f, const std::string& t) override { return inner_.Rename(f, t); }
  Status Replace(const std::string& f, const std::string& t) override {
    return inner_.Replace(f, t);
  }
  Status GetStamp(const std::string& n, std::uint32_t* s) override { return inner_.GetStamp(n, s); }
  Status SetStamp(const std::string& n, std::uint32_t s) override { return inner_.SetStamp(n, s); }
  Status CheckProgram(const std::string& p) override { return inner_.CheckProgram(p); }
  Status GetDirectoryId(const std::string& d, DirectoryId* id) override {
    return inner_.GetDirectoryId(d, id);
  }
  void RemoveSymlinks(const std::string& d) override { inner_.RemoveSymlinks(d); }

 private:
  class ProbeFile : public File {
   public:
    ProbeFile(std::unique_ptr<File> real, const bool* fail, std::shared_ptr<int> reads)
        : real_(std::move(real)), fail_(fail), reads_(std::move(reads)) {}
    Status Read(void* buf, std::size_t n, std::size_t* got) override {
      ++*reads_;
      if (*fail_) {
        *got = 0;
        return kDiskReadError;
      }
      return real_->Read(buf, n, got);
    }
    Status Write(const void* buf, std::size_t n) override { return real_->Write(buf, n); }
    Status Seek(std::int64_t pos) override { return real_->Seek(pos); }
    Status Size(std::int64_t* size) override { return real_->Size(size); }
    Status Truncate() override { return real_->Truncate(); }
    Status Close() override { return real_->Close(); }

   private:
    std::unique_ptr<File> real_;
    const bool* fail_;
    std::shared_ptr<int> reads_;
  };

  FileSystem& inner_;
  std::map<std::string, std::shared_ptr<int>> reads_;
};

}  // namespace tarnway
