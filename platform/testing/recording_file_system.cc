#include "platform/testing/recording_file_system.h"

#include <utility>

namespace tarnway {

class RecordingFileSystem::RecordingFile : public FileWrapper {
 public:
  RecordingFile(std::unique_ptr<File> target, RecordingFileSystem& fs, std::string name)
      : FileWrapper(std::move(target)), fs_(fs), name_(std::move(name)) {}

  Status Read(void* buf, std::size_t n, std::size_t* got) override {
    *got = 0;
    const Status status = fs_.fail_reads ? kDiskReadError : FileWrapper::Read(buf, n, got);
    fs_.files_[name_].reads.push_back(*got);
    return status;
  }
  Status Write(const void* buf, std::size_t n) override {
    fs_.files_[name_].writes.push_back(n);
    return FileWrapper::Write(buf, n);
  }
  Status Sync() override {
    fs_.Note("sync " + name_);
    return FileWrapper::Sync();
  }

 private:
  RecordingFileSystem& fs_;
  const std::string name_;
};

const RecordingFileSystem::Calls& RecordingFileSystem::calls(const std::string& name) const {
  static const Calls kNone;
  const auto it = files_.find(name);
  return it == files_.end() ? kNone : it->second;
}

std::vector<std::string> RecordingFileSystem::StepsAbout(const std::string& text) const {
  std::vector<std::string> found;
  for (const std::string& step : steps_) {
    if (step.find(text) != std::string::npos) found.push_back(step);
  }
  return found;
}

Status RecordingFileSystem::Open(const std::string& name, OpenMode mode,
                                 std::unique_ptr<File>* file) {
  std::unique_ptr<File> target;
  const Status status = FileSystemWrapper::Open(name, mode, &target);
  if (status == kOk) *file = std::make_unique<RecordingFile>(std::move(target), *this, name);
  return status;
}

Status RecordingFileSystem::Remove(const std::string& name) {
  Note("remove " + name);
  return FileSystemWrapper::Remove(name);
}

Status RecordingFileSystem::Rename(const std::string& from, const std::string& to) {
  Note("rename " + from + " " + to);
  return FileSystemWrapper::Rename(from, to);
}

Status RecordingFileSystem::Replace(const std::string& from, const std::string& to) {
  Note("replace " + from + " " + to);
  return FileSystemWrapper::Replace(from, to);
}

Status RecordingFileSystem::SyncDirectory(const std::string& dir) {
  Note("sync directory " + dir);
  return FileSystemWrapper::SyncDirectory(dir);
}

}  // namespace tarnway
