/*
 * Makes a chosen file system call fail while the rest go through to the wrapped file system. Each
 * counted operation, on the file system or on a file opened through it, first asks Strikes, which
 * advances the counter of its kind and says whether this call is the one to fail. Files share the
 * counters and the fault of the file system that opened them, so a count runs across all open
 * files.
 */
#include "platform/testing/faulty_file_system.h"

#include <utility>

namespace tarnway {

// Keeps a reference to the file system that opened it, so that object must outlive the file.
class FaultyFileSystem::FaultyFile : public FileWrapper {
 public:
  FaultyFile(FaultyFileSystem& fs, std::unique_ptr<File> real, std::string name)
      : FileWrapper(std::move(real)), fs_(fs), name_(std::move(name)) {}

  Status Read(void* buf, std::size_t n, std::size_t* got) override {
    // A struck read reports zero bytes, so the caller cannot take an old count for data.
    if (fs_.Strikes(Call::kRead, name_)) {
      *got = 0;
      return fs_.fail_status_;
    }
    return FileWrapper::Read(buf, n, got);
  }
  Status Write(const void* buf, std::size_t n) override {
    if (fs_.Strikes(Call::kWrite, name_)) return fs_.fail_status_;
    return FileWrapper::Write(buf, n);
  }
  Status Seek(std::int64_t pos) override {
    if (fs_.Strikes(Call::kSeek, name_)) return fs_.fail_status_;
    return FileWrapper::Seek(pos);
  }
  Status Size(std::int64_t* size) override {
    if (fs_.Strikes(Call::kSize, name_)) return fs_.fail_status_;
    return FileWrapper::Size(size);
  }
  Status Truncate() override {
    if (fs_.Strikes(Call::kTruncate, name_)) return fs_.fail_status_;
    return FileWrapper::Truncate();
  }
  Status Sync() override {
    if (fs_.Strikes(Call::kSync, name_)) return fs_.fail_status_;
    return FileWrapper::Sync();
  }
  Status Close() override {
    // A close that fails has still let go of the file, as close(2) does.
    const Status closed = FileWrapper::Close();
    // Asked after the real close, so a struck close reports the chosen status in place of the real
    // one.
    if (fs_.Strikes(Call::kClose, name_)) return fs_.fail_status_;
    return closed;
  }

 private:
  FaultyFileSystem& fs_;
  std::string name_;
};

std::string_view FaultyFileSystem::Name(Call call) {
  switch (call) {
    case Call::kOpen: return "open";
    case Call::kRead: return "read";
    case Call::kWrite: return "write";
    case Call::kSeek: return "seek";
    case Call::kSize: return "size";
    case Call::kTruncate: return "truncate";
    case Call::kSync: return "sync";
    case Call::kClose: return "close";
    case Call::kRemove: return "remove";
    case Call::kRename: return "rename";
    case Call::kReplace: return "replace";
    case Call::kStamp: return "stamp";
    case Call::kFind: return "find";
  }
  return "?";
}

Status FaultyFileSystem::TypicalFailure(Call call) {
  switch (call) {
    case Call::kOpen: return kTooManyOpenFiles;
    case Call::kRead:
    case Call::kSeek:
    case Call::kSize:
    case Call::kFind: return kDiskReadError;
    case Call::kRemove: return kAccessDenied;
    default: return kDiskWriteError;
  }
}

void FaultyFileSystem::FailNth(Call kind, int n, Status status) {
  fail_kind_ = kind;
  // The count goes on from the calls already made: after 3 reads, n = 2 sets 5, the second read
  // from now. Zero never matches, because Strikes compares a count that starts at 1.
  fail_at_ = n <= 0 ? 0 : calls(kind) + n;
  fail_every_ = false;
  fail_status_ = status;
  struck_ = false;
  struck_at_.clear();
}

void FaultyFileSystem::FailEvery(Call kind, Status status) {
  // Clears any earlier fault and strike record. The flag has to be set afterwards, since FailNth
  // resets it.
  FailNth(kind, 0, status);
  fail_every_ = true;
}

// Counts first, so calls() includes the failed call, and kinds other than the chosen one are
// counted too. With FailEvery the record is overwritten by each strike and names the latest.
bool FaultyFileSystem::Strikes(Call kind, const std::string& what) {
  const int n = ++calls_[static_cast<std::size_t>(kind)];
  if (kind != fail_kind_ || (!fail_every_ && n != fail_at_)) return false;
  struck_ = true;
  // Reads like "write #3 (name)", where the number is the count since construction, not since
  // FailNth.
  struck_at_ = std::string(Name(kind)) + " #" + std::to_string(n) + " (" + what + ")";
  return true;
}

Status FaultyFileSystem::Open(const std::string& name, OpenMode mode,
                              std::unique_ptr<File>* file) {
  // A struck open never reaches the wrapped file system, so no file is created or truncated, and
  // *file is left as it was.
  if (Strikes(Call::kOpen, name)) return fail_status_;
  std::unique_ptr<File> real;
  const Status status = target().Open(name, mode, &real);
  if (status != kOk) return status;
  *file = std::make_unique<FaultyFile>(*this, std::move(real), name);
  return kOk;
}

Status FaultyFileSystem::Find(const std::string& pattern, std::vector<std::string>* names) {
  if (Strikes(Call::kFind, pattern)) {
    // Emptied so that names from an earlier search are not mistaken for results of this one.
    names->clear();
    return fail_status_;
  }
  return target().Find(pattern, names);
}

Status FaultyFileSystem::Remove(const std::string& name) {
  if (Strikes(Call::kRemove, name)) return fail_status_;
  return target().Remove(name);
}

Status FaultyFileSystem::Rename(const std::string& from, const std::string& to) {
  if (Strikes(Call::kRename, from + " -> " + to)) return fail_status_;
  return target().Rename(from, to);
}

Status FaultyFileSystem::Replace(const std::string& from, const std::string& to) {
  if (Strikes(Call::kReplace, from + " -> " + to)) return fail_status_;
  return target().Replace(from, to);
}

Status FaultyFileSystem::SyncDirectory(const std::string& dir) {
  // Shares its counter with the Sync of files: after one file sync, a directory sync is sync #2.
  if (Strikes(Call::kSync, dir)) return fail_status_;
  return target().SyncDirectory(dir);
}

Status FaultyFileSystem::GetStamp(const std::string& name, std::uint32_t* stamp) {
  if (Strikes(Call::kStamp, name)) return fail_status_;
  return target().GetStamp(name, stamp);
}

Status FaultyFileSystem::SetStamp(const std::string& name, std::uint32_t stamp) {
  // Reading and setting stamps share one counter, so a GetStamp followed by a SetStamp makes the
  // latter stamp #2.
  if (Strikes(Call::kStamp, name)) return fail_status_;
  return target().SetStamp(name, stamp);
}

}  // namespace tarnway
