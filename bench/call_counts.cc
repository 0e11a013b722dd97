/*
 * Matches each recorded file's base name against the patterns of the four kinds and sums the call
 * sizes of the one kind asked for, so a caller makes one pass per kind.
 */
#include "bench/call_counts.h"


#include "platform/wildcard.h"

namespace tarnway::bench {

FileKind KindOf(const std::string& name, const std::string& list_key) {
  const std::size_t slash = name.rfind('/');
  const std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
  if (WildcardMatch("MESSAGES.*", base)) return FileKind::kMessages;
  // Must come before the index patterns, which these names also fit: with key "5000", 5000.NDX is
  // a list while 12.NDX goes on to be an index.
  if (WildcardMatch("PERSONAL.*", base) || WildcardMatch(list_key + ".*", base)) {
    return FileKind::kList;
  }
  if (WildcardMatch("*.NDX", base) || WildcardMatch("*.IDX", base)) return FileKind::kIndex;
  return FileKind::kOther;
}

CallCounts CountCalls(const RecordingFileSystem& fs, FileKind kind,
                      const std::string& list_key) {
  CallCounts counts;
  for (const auto& [name, calls] : fs.files()) {
    if (KindOf(name, list_key) != kind) continue;
    counts.reads += static_cast<std::int64_t>(calls.reads.size());
    counts.writes += static_cast<std::int64_t>(calls.writes.size());
    for (const std::size_t n : calls.reads) counts.bytes_read += static_cast<std::int64_t>(n);
    for (const std::size_t n : calls.writes) {
      counts.bytes_written += static_cast<std::int64_t>(n);
      // Counts single-record calls only: two records written together are one write of 10 bytes
      // and add nothing here.
      if (n == 5) ++counts.record_writes;
    }
  }
  return counts;
}

}  // namespace tarnway::bench
