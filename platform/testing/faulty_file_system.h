// For tests: a file system that passes every call on to another one, counts
// the calls of each kind, and fails the Nth call of one kind (or of any kind)
// with a chosen status, the way a disk, a quota or a dying device would.
// Sweeping N over every call a stage makes shows what each single failure
// leaves behind.
#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_system_wrapper.h"

namespace tarnway {

class FaultyFileSystem : public FileSystemWrapper {
 public:
  // The kinds of calls that touch the disk; a search is one, since a run
  // builds on what it finds. CheckProgram and the directory calls are not
  // counted.
  enum class Call {
    kOpen,
    kRead,
    kWrite,
    kSeek,
    kSize,
    kTruncate,
    kSync,
    kClose,
    kRemove,
    kRename,
    kReplace,
    kStamp,
    kFind,
  };
  static constexpr std::size_t kCallKinds = 13;
  static constexpr std::array<Call, kCallKinds> kAllCalls = {
      Call::kOpen,   Call::kRead,   Call::kWrite,  Call::kSeek,   Call::kSize,
      Call::kTruncate, Call::kSync, Call::kClose,  Call::kRemove, Call::kRename,
      Call::kReplace, Call::kStamp, Call::kFind,
  };
  static std::string_view Name(Call call);
  // The status a failing call of that kind gives when none is chosen: what
  // the host reports for a disk that fails there (101 for calls that write
  // or move data, 100 for reads and searches).
  static Status TypicalFailure(Call call);

  using FileSystemWrapper::FileSystemWrapper;

  // From now on the `n`th call (1-based) of `kind` fails with `status`,
  // doing nothing; every later call succeeds again. n <= 0: no fault.
  void FailNth(Call kind, int n, Status status);
  void FailNth(Call kind, int n) { FailNth(kind, n, TypicalFailure(kind)); }
  // From now on every call of `kind` fails with `status` (a directory that
  // can no longer be searched, a disk that refuses every write).
  void FailEvery(Call kind, Status status);
  // Calls of `kind` made so far, and whether the fault has struck.
  int calls(Call kind) const { return calls_[static_cast<std::size_t>(kind)]; }
  bool struck() const { return struck_; }
  // What the failed call was about, for a test's message.
  const std::string& struck_at() const { return struck_at_; }

  Status Open(const std::string& name, OpenMode mode, std::unique_ptr<File>* file) override;
  Status Find(const std::string& pattern, std::vector<std::string>* names) override;
  Status Remove(const std::string& name) override;
  Status Rename(const std::string& from, const std::string& to) override;
  Status Replace(const std::string& from, const std::string& to) override;
  // Counted as a sync, as a file's is.
  Status SyncDirectory(const std::string& dir) override;
  Status GetStamp(const std::string& name, std::uint32_t* stamp) override;
  Status SetStamp(const std::string& name, std::uint32_t stamp) override;

 private:
  class FaultyFile;

  // Counts a call of `kind`; true when it is the one to fail.
  bool Strikes(Call kind, const std::string& what);

  std::array<int, kCallKinds> calls_{};
  Call fail_kind_ = Call::kOpen;
  int fail_at_ = 0;
  bool fail_every_ = false;
  Status fail_status_ = kOk;
  bool struck_ = false;
  std::string struck_at_;
};

}  // namespace tarnway
