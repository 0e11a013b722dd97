// HEADERS.DAT re-keyed for messages that move from one message file to
// another, as the import and the repack move them, checked against a second
// reading of the file's rules written out here. Input: the source
// HEADERS.DAT, the moves (four bytes each: the block a message comes from and
// the block it goes to, 16 bits each, low byte first), the file the result
// goes after, and "=" when that file is the target itself. The third part
// absent: no such file.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "fuzz/reach.h"
#include "msgbase/extended_headers.h"
#include "platform/testing/test_env.h"

namespace tarnway::fuzz {
namespace {

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && std::string_view(" \t\r\n").find(s.back()) != std::string_view::npos) {
    s.remove_suffix(1);
  }
  return s;
}

// What the re-keyed file holds: `kept`, then, for each section whose key
// names a header offset, the first time that offset comes, one copy under
// the new key of every move from its block, in the order of the moves.
// Key lines are "[...]" lines of at most 64 bytes; the line end of new key
// lines is the first key line's. A section's text runs to the next key line
// and ends with a line end.
std::string Expected(const std::string& source, const std::string* kept,
                     const std::vector<BlockMove>& moves, bool* any) {
  struct Line {
    std::size_t begin, end;
    bool key;
    std::int64_t offset;  // -1: no offset
  };
  std::vector<Line> lines;
  for (std::size_t at = 0; at < source.size();) {
    std::size_t end = source.find('\n', at);
    end = end == std::string::npos ? source.size() : end + 1;
    const std::string_view line(source.data() + at, end - at);
    Line l{at, end, false, -1};
    const std::string_view text = Trim(line);
    if (line.size() <= 64 && text.size() >= 2 && text.front() == '[' && text.back() == ']') {
      l.key = true;
      const std::string_view hex = Trim(text.substr(1, text.size() - 2));
      if (!hex.empty() && hex.size() <= 15 &&
          hex.find_first_not_of("0123456789abcdefABCDEF") == std::string_view::npos) {
        l.offset = std::stoll(std::string(hex), nullptr, 16);
      }
    }
    lines.push_back(l);
    at = end;
  }
  std::string line_end = "\r\n";
  for (const Line& l : lines) {
    if (!l.key) continue;
    line_end = l.end - l.begin >= 2 && source.compare(l.end - 2, 2, "\r\n") == 0 ? "\r\n" : "\n";
    break;
  }

  std::string out;
  *any = false;
  std::map<std::int64_t, bool> carried;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (!lines[i].key || lines[i].offset < 0 || lines[i].offset % 128 != 0) continue;
    const std::int64_t block = lines[i].offset / 128 + 1;
    bool moved = false;
    for (const BlockMove& m : moves) moved = moved || m.from == block;
    if (!moved || carried[block]) continue;
    carried[block] = true;
    std::size_t end = i + 1;
    while (end < lines.size() && !lines[end].key) ++end;
    const std::size_t text_begin = lines[i].end;
    const std::size_t text_end = end < lines.size() ? lines[end].begin : source.size();
    const std::string text = source.substr(text_begin, text_end - text_begin);
    if (!*any) {
      *any = true;
      if (kept != nullptr) out = *kept;
      if (!out.empty() && out.back() != '\n') out += line_end;
    }
    for (const BlockMove& m : moves) {
      if (m.from != block) continue;
      out += HeadersSectionKey(m.to) + line_end + text;
      if (!text.empty() && text.back() != '\n') out += line_end;
    }
  }
  if (!*any && kept != nullptr) out = *kept;
  return out;
}

void Run(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::string> parts = SplitFiles(data, size, 4);
  TestEnv t;
  t.fs.AddDirectory("w/");
  t.fs.WriteFile("w/HEADERS.TMP", parts[0]);
  std::vector<BlockMove> moves;
  if (parts.size() > 1) {
    const auto* b = reinterpret_cast<const unsigned char*>(parts[1].data());
    for (std::size_t at = 0; at + 4 <= parts[1].size() && moves.size() < 256; at += 4) {
      moves.push_back({b[at] | (b[at + 1] << 8), b[at + 2] | (b[at + 3] << 8)});
    }
  }
  const bool has_kept = parts.size() > 2;
  const bool kept_is_target = parts.size() > 3 && parts[3] == "=";
  const std::string target = kept_is_target ? "w/HEADERS.DAT" : "w/HEADERS.NEW";
  if (has_kept) t.fs.WriteFile("w/HEADERS.DAT", parts[2]);

  const Status status =
      RekeyHeaders(t.fs, "w/HEADERS.TMP", has_kept ? "w/HEADERS.DAT" : "", moves,
                   "w/HEADERS.TM2", target);
  Check(status == kOk, "re-keying in memory succeeds");
  Check(!t.fs.Exists("w/HEADERS.TM2"), "the scratch file takes the target's place");
  Check(t.fs.ReadFile("w/HEADERS.TMP") == parts[0], "the source stays as it was");

  bool any = false;
  const std::string expected = Expected(parts[0], has_kept ? &parts[2] : nullptr, moves, &any);
  if (any) Reached("carried");
  if (!any && kept_is_target) {
    Check(t.fs.ReadFile(target) == parts[2], "with nothing carried the target stays");
  } else if (expected.empty()) {
    Check(!t.fs.Exists(target), "an empty result leaves no target");
  } else {
    Check(t.fs.Exists(target) && t.fs.ReadFile(target) == expected,
          "the re-keyed file holds the moved sections under their new keys");
  }
}

}  // namespace
}  // namespace tarnway::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return tarnway::fuzz::RunInput(tarnway::fuzz::Run, data, size);
}
