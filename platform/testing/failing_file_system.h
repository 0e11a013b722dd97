// For tests: a file system that passes everything to another one and makes
// one call fail, counted over every call that can fail: open, remove,
// rename, replace, and on an open file read, write, seek, size, truncate and
// close. A test runs a stage once to count its calls, then once for each
// position with that call failing:
//
//   FailingFileSystem fs(memory);
//   RunStage(fs);
//   for (int n = 1; n <= fs.calls(); ++n) { ...fresh state...; fs.FailCall(n); RunStage(fs); }
//
// A failed read or write moves nothing; a failed close still closes the
// file, as the host's does.
#pragma once

#include <memory>
#include <string>
#include <utility>

#include "platform/file_system_wrapper.h"

namespace tarnway {

class FailingFileSystem : public FileSystemWrapper {
 public:
  using FileSystemWrapper::FileSystemWrapper;

  // Call `n` (1-based) from now on fails, and no other; 0: none fails. The
  // count starts again.
  void FailCall(int n) {
    fail_at_ = n;
    calls_ = 0;
    failed_.clear();
  }
  // The calls made since the last FailCall (or since construction).
  int calls() const { return calls_; }
  // The kind of the call that failed ("open", "read", ...); empty when none.
  const std::string& failed() const { return failed_; }

  Status Open(const std::string& name, OpenMode mode, std::unique_ptr<File>* file) override {
    if (Fails("open " + name)) return kAccessDenied;
    std::unique_ptr<File> real;
    if (const Status status = target().Open(name, mode, &real); status != kOk) return status;
    *file = std::make_unique<FailingFile>(std::move(real), *this, name);
    return kOk;
  }
  Status Remove(const std::string& name) override {
    return Fails("remove " + name) ? kAccessDenied : target().Remove(name);
  }
  Status Rename(const std::string& from, const std::string& to) override {
    return Fails("rename " + from) ? kAccessDenied : target().Rename(from, to);
  }
  Status Replace(const std::string& from, const std::string& to) override {
    return Fails("replace " + from) ? kAccessDenied : target().Replace(from, to);
  }

 private:
  class FailingFile : public FileWrapper {
   public:
    FailingFile(std::unique_ptr<File> real, FailingFileSystem& fs, std::string name)
        : FileWrapper(std::move(real)), fs_(fs), name_(std::move(name)) {}
    Status Read(void* buf, std::size_t n, std::size_t* got) override {
      if (fs_.Fails("read " + name_)) {
        *got = 0;
        return kDiskReadError;
      }
      return FileWrapper::Read(buf, n, got);
    }
    Status Write(const void* buf, std::size_t n) override {
      return fs_.Fails("write " + name_) ? kDiskWriteError : FileWrapper::Write(buf, n);
    }
    Status Seek(std::int64_t pos) override {
      return fs_.Fails("seek " + name_) ? kDiskReadError : FileWrapper::Seek(pos);
    }
    Status Size(std::int64_t* size) override {
      return fs_.Fails("size " + name_) ? kDiskReadError : FileWrapper::Size(size);
    }
    Status Truncate() override {
      return fs_.Fails("truncate " + name_) ? kDiskWriteError : FileWrapper::Truncate();
    }
    Status Close() override {
      const bool fails = fs_.Fails("close " + name_);
      const Status status = FileWrapper::Close();
      return fails ? kDiskWriteError : status;
    }

   private:
    FailingFileSystem& fs_;
    std::string name_;
  };

  bool Fails(const std::string& call) {
    if (++calls_ != fail_at_) return false;
    failed_ = call;
    return true;
  }

  int fail_at_ = 0;
  int calls_ = 0;
  std::string failed_;
};

}  // namespace tarnway
