#include "msgbase/index_pruning.h"

#include <cstdint>
#include <memory>
#include <vector>

#include "common/file_helpers.h"
#include "msgbase/conf_rules.h"
#include "msgbase/index_names.h"
#include "msgbase/msg_reader.h"
#include "msgbase/records.h"

namespace tarnway {

namespace {

// Cuts the index behind its first `keep` records; errors leave it as it was.
// Pruning only ages the base: an index that cannot be cut keeps its oldest
// records until the next run prunes it, and loses nothing.
void CutIndex(FileSystem& fs, const std::string& name, std::int32_t keep) {
  std::unique_ptr<File> file;
  if (fs.Open(name, OpenMode::kReadWrite, &file) != kOk) return;
  if (file->Seek(static_cast<std::int64_t>(keep) * kNdxRecordSize) == kOk) {
    file->Truncate().IgnoreError();
  }
  file->Close().IgnoreError();  // a cut index is whole, cut or not
}

}  // namespace

Status PruneConferenceIndexes(Env& env, const BbsSettings& settings,
                              const std::string& work_dir) {
  std::vector<std::string> indexes;
  RETURN_IF_ERROR(env.fs.Find(work_dir + "*.NDX", &indexes));
  for (const std::string& found : indexes) {
    const std::string name = work_dir + found;
    // An index that cannot be measured is left as it is, never taken for
    // an empty one.
    std::int32_t records = 0;
    if (MeasureNdxRecords(env.fs, name, &records) != kOk) continue;
    const std::int32_t max_msgs = GetConfRule(settings, ConferenceKey(found)).MaxMsgs;
    if (max_msgs < 0) continue;  // no meaning given to it: the index stays
    if (records > max_msgs) {
      CutIndex(env.fs, name, max_msgs);
    } else if (records == 0) {
      // An empty index that stays lists nothing; the next pruning tries again.
      EraseFiles(env.fs, name).IgnoreError();
    }
  }
  return kOk;
}

}  // namespace tarnway
