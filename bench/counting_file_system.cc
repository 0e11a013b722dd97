/*
 * Wraps another file system so that each file it opens comes back in a counting shell. Open sorts
 * the name into a kind and hands the shell a reference to that kind's counters, which its reads
 * and writes then add to. Files of one kind share one tally, and the file system must outlive the
 * files it has opened.
 */
#include "bench/counting_file_system.h"

#include <utility>

#include "platform/wildcard.h"

namespace tarnway::bench {

namespace {

class CountingFile : public FileWrapper {
 public:
  CountingFile(std::unique_ptr<File> inner, CallCounts& counts)
      : FileWrapper(std::move(inner)), counts_(counts) {}

  Status Read(void* buf, std::size_t n, std::size_t* got) override {
    ++counts_.reads;
    const Status status = FileWrapper::Read(buf, n, got);
    counts_.bytes_read += static_cast<std::int64_t>(*got);
    return status;
  }
  Status Write(const void* buf, std::size_t n) override {
    ++counts_.writes;
    counts_.bytes_written += static_cast<std::int64_t>(n);
    // Judged by length alone, whatever the kind of file.
    if (n == 5) ++counts_.record_writes;
    return FileWrapper::Write(buf, n);
  }

 private:
  CallCounts& counts_;
};

}  // namespace

FileKind KindOf(const std::string& name, const std::string& list_key) {
  const std::size_t slash = name.rfind('/');
  const std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
  if (WildcardMatch("MESSAGES.*", base)) return FileKind::kMessages;
  // Must come before the index patterns, since PERSONAL.NDX fits both: with `list_key` "5000",
  // 5000.NDX counts as a list and 12.NDX as an index.
  if (WildcardMatch("PERSONAL.*", base) || WildcardMatch(list_key + ".*", base)) {
    return FileKind::kList;
  }
  if (WildcardMatch("*.NDX", base) || WildcardMatch("*.IDX", base)) return FileKind::kIndex;
  return FileKind::kOther;
}

Status CountingFileSystem::Open(const std::string& name, OpenMode mode,
                                std::unique_ptr<File>* file) {
  std::unique_ptr<File> inner;
  const Status status = target().Open(name, mode, &inner);
  if (status != kOk) return status;
  CallCounts& counts = counts_[static_cast<int>(KindOf(name, list_key_))];
  *file = std::make_unique<CountingFile>(std::move(inner), counts);
  return kOk;
}

}  // namespace tarnway::bench
