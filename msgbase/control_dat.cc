#include "msgbase/control_dat.h"

#include <algorithm>
#include <memory>

#include "common/text.h"
#include "common/text_file.h"

namespace tarnway {

Status ReadControlDat(FileSystem& fs, const std::string& path, ControlDat* control) {
  *control = ControlDat{};
  std::unique_ptr<File> file;
  RETURN_IF_ERROR(fs.Open(path, OpenMode::kRead, &file));
  TextReader reader(*file);
  for (std::string& line : control->header) reader.ReadLine(&line, kControlHeaderLineMax);
  // Widened before the addition: 2147483647 gives 2147483648 and does not overflow.
  control->claimed = std::int64_t{TextToInt(control->header.back())} + 1;

  const std::int64_t pairs = std::clamp<std::int64_t>(control->claimed, 0, kMaxConferences);
  for (std::int64_t i = 0; i < pairs && !reader.AtEnd(); ++i) {
    ListedConference& pair = control->conferences.emplace_back();
    reader.ReadLine(&pair.number, kConferenceLineMax);
    reader.ReadLine(&pair.name, kConferenceLineMax);
  }
  while (control->trailing.size() < kControlTrailingLinesKept && !reader.AtEnd()) {
    reader.ReadLine(&control->trailing.emplace_back(), kControlHeaderLineMax);
  }
  const Status read = reader.status();
  const Status closed = file->Close();
  // A read error wins over a close error.
  return read != kOk ? read : closed;
}

}  // namespace tarnway
