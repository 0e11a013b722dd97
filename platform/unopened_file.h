// A file that could not be had: every call fails with the status of the open
// that failed. A stage that must go on (to finish its other files and clean
// up) writes into it and reports that status once, at its end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/file_system.h"

namespace tarnway {

class UnopenedFile final : public File {
 public:
  explicit UnopenedFile(Status status) : status_(status) {}
  Status Read(void*, std::size_t, std::size_t* got) override {
    *got = 0;
    return status_;
  }
  Status Write(const void*, std::size_t) override { return status_; }
  Status Seek(std::int64_t) override { return status_; }
  Status Size(std::int64_t*) override { return status_; }
  Status Truncate() override { return status_; }
  Status Sync() override { return status_; }
  Status Close() override { return status_; }

 private:
  Status status_;
};

// Opens `name` as `mode` asks; when it cannot be had, `*file` is an
// UnopenedFile that fails with the open's status, which is the result.
inline Status OpenOrStandIn(FileSystem& fs, const std::string& name, OpenMode mode,
                            std::unique_ptr<File>* file) {
  const Status opened = fs.Open(name, mode, file);
  if (opened != kOk) *file = std::make_unique<UnopenedFile>(opened);
  return opened;
}

}  // namespace tarnway
