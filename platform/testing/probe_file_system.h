// For tests: a file system that passes everything to another one, counts the
// read calls made on each file it opened, and makes reads fail with 100 (a
// disk read error) while `fail_reads` is set.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <utility>

#include "platform/file_system_wrapper.h"

namespace tarnway {

class ProbeFileSystem : public FileSystemWrapper {
 public:
  using FileSystemWrapper::FileSystemWrapper;

  bool fail_reads = false;
  // Read calls on files opened under `name` (as spelled when opened).
  int reads(const std::string& name) const {
    auto it = reads_.find(name);
    return it == reads_.end() ? 0 : *it->second;
  }

  Status Open(const std::string& name, OpenMode mode, std::unique_ptr<File>* file) override {
    std::unique_ptr<File> real;
    const Status status = target().Open(name, mode, &real);
    if (status != kOk) return status;
    auto& count = reads_[name];
    if (!count) count = std::make_shared<int>(0);
    *file = std::make_unique<ProbeFile>(std::move(real), &fail_reads, count);
    return kOk;
  }

 private:
  class ProbeFile : public FileWrapper {
   public:
    ProbeFile(std::unique_ptr<File> real, const bool* fail, std::shared_ptr<int> reads)
        : FileWrapper(std::move(real)), fail_(fail), reads_(std::move(reads)) {}
    Status Read(void* buf, std::size_t n, std::size_t* got) override {
      ++*reads_;
      if (*fail_) {
        *got = 0;
        return kDiskReadError;
      }
      return FileWrapper::Read(buf, n, got);
    }

   private:
    const bool* fail_;
    std::shared_ptr<int> reads_;
  };

  std::map<std::string, std::shared_ptr<int>> reads_;
};

}  // namespace tarnway
