/*
 * Notes calls on their way to another file system and can make chosen ones fail. Open wraps each
 * file it gets in a RecordingFile, which adds read and write sizes to a record shared by all files
 * opened under that spelling. Calls that change names or sync go through Step, which logs them in
 * one common order and decides whether they are to fail before the target sees them.
 */
#include "platform/testing/recording_file_system.h"

#include <utility>

namespace tarnway {

// Refers back to the file system that opened it, which must outlive it.
class RecordingFileSystem::RecordingFile : public FileWrapper {
 public:
  RecordingFile(std::unique_ptr<File> target, RecordingFileSystem& fs, std::string name)
      : FileWrapper(std::move(target)), fs_(fs), name_(std::move(name)) {}

  Status Read(void* buf, std::size_t n, std::size_t* got) override {
    *got = 0;
    const Status status = fs_.fail_reads ? kDiskReadError : FileWrapper::Read(buf, n, got);
    // The record is looked up at each call, since ClearCalls may have dropped it while the file
    // was open. Failed reads are noted as well, so the same index in `reads` and `asked` means the
    // same call.
    Calls& calls = fs_.files_[name_];
    calls.reads.push_back(*got);
    calls.asked.push_back(n);
    return status;
  }
  Status Write(const void* buf, std::size_t n) override {
    // Notes the size asked for before the write is tried, so a short or failed write counts in
    // full.
    fs_.files_[name_].writes.push_back(n);
    return FileWrapper::Write(buf, n);
  }
  Status Sync() override {
    RETURN_IF_ERROR(fs_.Step("sync " + name_));
    return FileWrapper::Sync();
  }
  Status Close() override {
    // The file is closed first, so a failing step cannot leave it open. The step's status then
    // takes the place of the close's own.
    const Status closed = FileWrapper::Close();
    if (!fs_.note_opens_and_closes) return closed;
    RETURN_IF_ERROR(fs_.Step("close " + name_));
    return closed;
  }

 private:
  RecordingFileSystem& fs_;
  const std::string name_;
};

const RecordingFileSystem::Calls& RecordingFileSystem::calls(const std::string& name) const {
  // One lasting empty record lets a reference be returned for an unknown name without adding an
  // entry.
  static const Calls kNone;
  const auto it = files_.find(name);
  return it == files_.end() ? kNone : it->second;
}

// Matches any part of a step, so "A.DAT" also finds "remove DATA.DAT".
std::vector<std::string> RecordingFileSystem::StepsAbout(const std::string& text) const {
  std::vector<std::string> found;
  for (const std::string& step : steps_) {
    if (step.find(text) != std::string::npos) found.push_back(step);
  }
  return found;
}

Status RecordingFileSystem::Step(std::string step) {
  // Compared before the string is moved into the log. The whole step must match, as in "rename
  // A.TMP A.DAT", and it fails each time it recurs; an empty fail_step_ turns this off.
  const bool fails = !fail_step_.empty() && step == fail_step_;
  steps_.push_back(std::move(step));
  return fails ? fail_status_ : kOk;
}

Status RecordingFileSystem::Open(const std::string& name, OpenMode mode,
                                 std::unique_ptr<File>* file) {
  // Noted before the attempt, so an open that fails still appears among the steps.
  if (note_opens_and_closes) RETURN_IF_ERROR(Step("open " + name));
  std::unique_ptr<File> target;
  const Status status = FileSystemWrapper::Open(name, mode, &target);
  if (status == kOk) *file = std::make_unique<RecordingFile>(std::move(target), *this, name);
  return status;
}

Status RecordingFileSystem::Remove(const std::string& name) {
  RETURN_IF_ERROR(Step("remove " + name));
  return FileSystemWrapper::Remove(name);
}

Status RecordingFileSystem::Rename(const std::string& from, const std::string& to) {
  RETURN_IF_ERROR(Step("rename " + from + " " + to));
  return FileSystemWrapper::Rename(from, to);
}

Status RecordingFileSystem::Replace(const std::string& from, const std::string& to) {
  RETURN_IF_ERROR(Step("replace " + from + " " + to));
  return FileSystemWrapper::Replace(from, to);
}

Status RecordingFileSystem::SyncDirectory(const std::string& dir) {
  RETURN_IF_ERROR(Step("sync directory " + dir));
  return FileSystemWrapper::SyncDirectory(dir);
}

}  // namespace tarnway
