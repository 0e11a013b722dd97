// The reader's read marks of a stored base, carried while the base's
// indexes are cut as pruning cuts them. Input: CONTROL.DAT, MESSAGES.DAT,
// then any number of parts "NAME\n" and bytes: the base's indexes (*.NDX),
// marks files (*.RED, *.XTI) and other files, and "!CUT\n" with a byte for
// each index in turn: how many of its records it keeps (all when absent).
//
// Property: each marks file gets its bytes for every message the cut base
// lists in its reader's order (PERSONAL.NDX, where the reader lists it, then
// the conferences of CONTROL.DAT), and each message keeps the bytes it had,
// a byte past the end of the old marks file the one its reader gives
// (MultiMail's .RED 0xFF, blueMail's .XTI zeros).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "common/text.h"
#include "common/text_file.h"
#include "fuzz/fuzz_input.h"
#include "fuzz/reach.h"
#include "msgbase/read_marks.h"
#include "msgbase/records.h"
#include "platform/testing/test_env.h"
#include "platform/wildcard.h"

namespace tarnway::fuzz {
namespace {

// The index files of the reader's areas in its order.
std::vector<std::string> ReaderAreas(TestEnv& t) {
  std::vector<std::string> areas{"PERSONAL.NDX"};
  std::unique_ptr<File> file;
  if (t.fs.Open("w/CONTROL.DAT", OpenMode::kRead, &file) != kOk) return areas;
  TextReader reader(*file);
  std::string line;
  for (int i = 0; i < 11; ++i) reader.ReadLine(&line);
  const std::int32_t last = TextToInt(line);
  const std::int32_t count = last < 0 ? 0 : std::min(last, 65535) + 1;
  for (std::int32_t i = 0; i < count && !reader.AtEnd(); ++i) {
    reader.ReadLine(&line);
    char name[24];
    std::snprintf(name, sizeof name, "%03d.NDX", static_cast<int>(TextToInt(line)));
    areas.push_back(name);
    reader.ReadLine(&line);
  }
  file->Close().IgnoreError();
  return areas;
}


void Run(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::string> parts = SplitFiles(data, size, 24);
  if (parts.size() < 2) return;
  TestEnv t;
  t.fs.AddDirectory("w/");
  t.fs.WriteFile("w/CONTROL.DAT", parts[0]);
  t.fs.WriteFile("w/MESSAGES.DAT", parts[1]);
  std::vector<std::string> indexes, marks;
  std::string cuts;
  for (std::size_t i = 2; i < parts.size(); ++i) {
    std::string name, bytes;
    if (!SplitNamed(parts[i], &name, &bytes)) continue;
    if (name == "!CUT") {
      cuts = bytes;
      continue;
    }
    if (!IsOrdinaryName(name) || name.find_first_of("/\\") != std::string::npos ||
        WildcardMatch("READMARK.*", name) || t.fs.Exists("w/" + name)) {
      continue;
    }
    t.fs.WriteFile("w/" + name, bytes);
    if (WildcardMatch("*.NDX", name)) indexes.push_back(name);
    // What a search for the marks files finds.
    if (MarksFormatOf(name) != nullptr) marks.push_back(name);
  }
  const std::vector<std::string> areas = ReaderAreas(t);
  std::map<std::string, std::string> old_marks;
  for (const std::string& name : marks) old_marks[name] = t.fs.ReadFile("w/" + name);
  auto records = [&t](const std::string& area) {
    return t.fs.ReadFile("w/" + area).size() / kNdxRecordSize;
  };
  std::vector<std::size_t> before;
  for (const std::string& area : areas) before.push_back(records(area));

  ReadMarks read_marks;
  Check(read_marks.Take(t.env, "w/") == kOk, "the stored layout can be taken");
  Check(marks.empty() != t.fs.Exists("w/READMARK.OLD"),
        "the stored layout is kept exactly when there are marks");
  for (std::size_t i = 0; i < indexes.size() && i < cuts.size(); ++i) {
    const std::string bytes = t.fs.ReadFile("w/" + indexes[i]);
    const std::size_t keep = static_cast<unsigned char>(cuts[i]);
    t.fs.WriteFile("w/" + indexes[i], bytes.substr(0, std::min(bytes.size(), keep * kNdxRecordSize)));
  }
  Check(read_marks.Carry(t.env, "w/") == kOk, "the marks can be carried");
  Check(!t.fs.Exists("w/READMARK.OLD") && !t.fs.Exists("w/READMARK.TMP"),
        "no scratch file is left");

  for (const auto& [name, old] : old_marks) {
    const MarksFormat& format = *MarksFormatOf(name);
    std::string expected;
    std::size_t first = 0;
    for (std::size_t a = format.personal ? 0 : 1; a < areas.size(); ++a) {
      if (before[a] == 0) continue;
      const std::size_t now = records(areas[a]);
      for (std::size_t j = 0; j < now; ++j) {
        // Byte by byte: a file that ends inside a message's bytes gives it
        // those it holds.
        for (std::size_t at = (first + j) * format.bytes, k = 0; k < format.bytes; ++k) {
          expected += at + k < old.size() ? old[at + k] : format.past_the_end;
        }
      }
      first += before[a];
    }
    Check(t.fs.ReadFile("w/" + name) == expected, "every message keeps its status");
    if (!expected.empty()) Reached("carried");
  }
}

}  // namespace
}  // namespace tarnway::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return tarnway::fuzz::RunInput(tarnway::fuzz::Run, data, size);
}
