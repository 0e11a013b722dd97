#include "msgbase/read_marks.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string_view>

#include "common/file_helpers.h"
#include "common/text.h"
#include "common/text_file.h"

namespace tarnway {

namespace {

// Line 11 of CONTROL.DAT holds the number of conferences minus one;
// conference numbers are 16-bit.
constexpr std::int32_t kMaxConferences = 65536;
constexpr std::size_t kControlHeaderLines = 10;
// The status a message past the end of a marks file has in the reader.
constexpr char kPastTheEnd = '\xFF';
// A message the marks file did not know: unread.
constexpr char kUnread = '\0';

// The index the reader reads for a conference number: 001.NDX, 5000.NDX.
std::string ConferenceIndexName(std::int32_t number) {
  char name[24];
  std::snprintf(name, sizeof name, "%03d.NDX", static_cast<int>(number));
  return name;
}

// The index files of the reader's areas, in its order: PERSONAL.NDX first,
// then one per conference that CONTROL.DAT lists.
Status ReaderAreas(FileSystem& fs, const std::string& work_dir, std::vector<std::string>* areas) {
  areas->assign({"PERSONAL.NDX"});
  const std::string control = work_dir + "CONTROL.DAT";
  if (!FileExists(fs, control)) return kOk;
  std::unique_ptr<File> file;
  if (const Status status = fs.Open(control, OpenMode::kRead, &file); status != kOk) {
    return status;
  }
  TextReader reader(*file);
  std::string line;
  for (std::size_t i = 0; i < kControlHeaderLines; ++i) reader.ReadLine(&line);
  reader.ReadLine(&line);
  const std::int32_t last = TextToInt(line);
  const std::int32_t count = last < 0 ? 0 : std::min(last, kMaxConferences - 1) + 1;
  for (std::int32_t i = 0; i < count && !reader.AtEnd(); ++i) {
    reader.ReadLine(&line);
    areas->push_back(ConferenceIndexName(TextToInt(line)));
    reader.ReadLine(&line);  // the conference's name
  }
  const Status read = reader.status();
  const Status closed = file->Close();
  return read != kOk ? read : closed;
}

// FNV-1a, 64 bits.
constexpr std::uint64_t kDigestBasis = 14695981039346656037ull;
constexpr std::uint64_t kDigestPrime = 1099511628211ull;

std::uint64_t Mix(std::uint64_t digest, const void* bytes, std::size_t n) {
  const auto* p = static_cast<const unsigned char*>(bytes);
  for (std::size_t i = 0; i < n; ++i) digest = (digest ^ p[i]) * kDigestPrime;
  return digest;
}

std::uint64_t AreaDigest(const std::string& area) {
  return Mix(kDigestBasis, area.data(), area.size());
}

// The entries of `before` under their keys, sorted by key and then by
// place: the candidates of a key in layout order. Held in one flat array:
// 16 bytes an entry.
struct Keyed {
  std::uint64_t key;
  std::uint32_t entry;
  bool operator<(const Keyed& o) const { return key != o.key ? key < o.key : entry < o.entry; }
};

// Takes the first candidate under `key` that is `wanted` (keys may collide)
// and that no earlier match took; -1 when there is none.
template <typename Wanted>
std::int32_t TakeFirst(const std::vector<Keyed>& keyed, std::uint64_t key,
                       std::vector<bool>& taken, const Wanted& wanted) {
  auto it = std::lower_bound(keyed.begin(), keyed.end(), Keyed{key, 0});
  for (; it != keyed.end() && it->key == key; ++it) {
    if (taken[it->entry] || !wanted(it->entry)) continue;
    taken[it->entry] = true;
    return static_cast<std::int32_t>(it->entry);
  }
  return -1;
}

// The whole of a small file.
Status ReadWhole(FileSystem& fs, const std::string& name, std::string* bytes) {
  bytes->clear();
  std::unique_ptr<File> file;
  if (const Status status = fs.Open(name, OpenMode::kRead, &file); status != kOk) return status;
  std::int64_t size = 0;
  Status status = file->Size(&size);
  if (status == kOk) {
    bytes->resize(static_cast<std::size_t>(size));
    std::size_t have = 0;
    while (have < bytes->size()) {
      std::size_t got = 0;
      status = file->Read(bytes->data() + have, bytes->size() - have, &got);
      if (status != kOk || got == 0) break;
      have += got;
    }
    bytes->resize(have);
  }
  const Status closed = file->Close();
  return status != kOk ? status : closed;
}

// The digest of the header at `block` of the message file; 0 for a block
// that the file does not hold.
Status ReadHeaderDigest(File& messages, std::int64_t size, std::int32_t block,
                        std::uint64_t* digest) {
  *digest = 0;
  const std::int64_t at = (static_cast<std::int64_t>(block) - 1) * kBlockSize;
  if (block < 1 || at + static_cast<std::int64_t>(kBlockSize) > size) return kOk;
  if (const Status status = messages.Seek(at); status != kOk) return status;
  MsgHeader header{};
  std::size_t have = 0;
  while (have < header.size()) {
    std::size_t got = 0;
    if (const Status status = messages.Read(header.data() + have, header.size() - have, &got);
        status != kOk) {
      return status;
    }
    if (got == 0) return kOk;  // the file is shorter than it was
    have += got;
  }
  *digest = HeaderDigest(header);
  return kOk;
}

}  // namespace

std::uint64_t HeaderDigest(const MsgHeader& header) {
  const std::uint64_t digest = Mix(kDigestBasis, header.data(), header.size());
  return digest == 0 ? 1 : digest;
}

Status ReadReaderLayout(Env& env, const std::string& work_dir, ReaderLayout* layout) {
  layout->entries.clear();
  if (const Status status = ReaderAreas(env.fs, work_dir, &layout->areas); status != kOk) {
    return status;
  }
  const std::string messages_name = work_dir + "MESSAGES.DAT";
  std::unique_ptr<File> messages;
  std::int64_t messages_size = 0;
  if (FileExists(env.fs, messages_name)) {
    if (const Status status = env.fs.Open(messages_name, OpenMode::kRead, &messages);
        status != kOk) {
      return status;
    }
    if (const Status status = messages->Size(&messages_size); status != kOk) {
      messages->Close().IgnoreError();
      return status;
    }
  }
  Status status = kOk;
  std::string records;
  for (std::uint32_t area = 0; area < layout->areas.size() && status == kOk; ++area) {
    const std::string index_name = work_dir + layout->areas[area];
    if (!FileExists(env.fs, index_name)) continue;
    status = ReadWhole(env.fs, index_name, &records);
    for (std::size_t at = 0; status == kOk && at + kNdxRecordSize <= records.size();
         at += kNdxRecordSize) {
      ReaderEntry entry;
      entry.area = area;
      entry.block = MsbinToLong(reinterpret_cast<const std::uint8_t*>(records.data() + at));
      if (messages) status = ReadHeaderDigest(*messages, messages_size, entry.block, &entry.header);
      layout->entries.push_back(entry);
    }
  }
  if (messages) {
    const Status closed = messages->Close();
    if (status == kOk) status = closed;
  }
  return status;
}

std::vector<std::int32_t> MatchReaderLayouts(const ReaderLayout& before,
                                             const ReaderLayout& now) {
  // The same block with the same header in the same area: the import and
  // pruning leave the stored messages where they are. Then the same header
  // in the same area: the repack has moved it.
  std::vector<std::uint64_t> before_areas, now_areas;
  for (const std::string& area : before.areas) before_areas.push_back(AreaDigest(area));
  for (const std::string& area : now.areas) now_areas.push_back(AreaDigest(area));
  const auto header_key = [](std::uint64_t area, const ReaderEntry& e) {
    return Mix(area, &e.header, sizeof e.header);
  };
  const auto place_key = [&](std::uint64_t area, const ReaderEntry& e) {
    return Mix(header_key(area, e), &e.block, sizeof e.block);
  };
  const auto same_header = [&](const ReaderEntry& e) {
    return [&before, &now, &e](std::uint32_t i) {
      const ReaderEntry& b = before.entries[i];
      return b.header == e.header && before.areas[b.area] == now.areas[e.area];
    };
  };

  std::vector<bool> taken(before.entries.size(), false);
  std::vector<std::int32_t> match(now.entries.size(), -1);
  std::vector<Keyed> keyed(before.entries.size());
  for (int pass = 0; pass < 2; ++pass) {
    const bool by_place = pass == 0;
    for (std::uint32_t i = 0; i < before.entries.size(); ++i) {
      const ReaderEntry& e = before.entries[i];
      const std::uint64_t area = before_areas[e.area];
      keyed[i] = {by_place ? place_key(area, e) : header_key(area, e), i};
    }
    std::sort(keyed.begin(), keyed.end());
    for (std::size_t i = 0; i < now.entries.size(); ++i) {
      if (match[i] >= 0) continue;
      const ReaderEntry& e = now.entries[i];
      const std::uint64_t area = now_areas[e.area];
      const auto same = same_header(e);
      match[i] = by_place ? TakeFirst(keyed, place_key(area, e), taken,
                                      [&](std::uint32_t j) {
                                        return before.entries[j].block == e.block && same(j);
                                      })
                          : TakeFirst(keyed, header_key(area, e), taken, same);
    }
  }
  return match;
}

Status ReadMarks::Take(Env& env, const std::string& work_dir) {
  files_.clear();
  layout_ = ReaderLayout{};
  const std::vector<std::string> names = env.fs.Find(work_dir + "*.RED");
  if (names.empty()) return kOk;
  if (const Status status = ReadReaderLayout(env, work_dir, &layout_); status != kOk) {
    return status;
  }
  for (const std::string& name : names) {
    std::unique_ptr<File> file;
    if (const Status status = env.fs.Open(work_dir + name, OpenMode::kRead, &file);
        status != kOk) {
      return status;
    }
    // Bytes past the messages of the layout mark nothing.
    MarksFile marks{name, std::string(layout_.entries.size(), '\0')};
    std::size_t got = 0;
    std::size_t have = 0;
    Status status = kOk;
    while (have < marks.bytes.size()) {
      status = file->Read(marks.bytes.data() + have, marks.bytes.size() - have, &got);
      if (status != kOk || got == 0) break;
      have += got;
    }
    marks.bytes.resize(have);
    const Status closed = file->Close();
    if (status == kOk) status = closed;
    if (status != kOk) return status;
    files_.push_back(std::move(marks));
  }
  return kOk;
}

Status ReadMarks::Carry(Env& env, const std::string& work_dir) const {
  if (files_.empty()) return kOk;
  ReaderLayout now;
  if (const Status status = ReadReaderLayout(env, work_dir, &now); status != kOk) return status;
  const std::vector<std::int32_t> match = MatchReaderLayouts(layout_, now);

  const std::string scratch = work_dir + "READMARK.TMP";
  for (const MarksFile& marks : files_) {
    std::string bytes(now.entries.size(), kUnread);
    for (std::size_t i = 0; i < now.entries.size(); ++i) {
      if (match[i] < 0) continue;
      const auto old = static_cast<std::size_t>(match[i]);
      bytes[i] = old < marks.bytes.size() ? marks.bytes[old] : kPastTheEnd;
    }
    std::unique_ptr<File> file;
    Status status = env.fs.Open(scratch, OpenMode::kCreate, &file);
    if (status == kOk) {
      status = bytes.empty() ? kOk : file->Write(bytes.data(), bytes.size());
      const Status closed = file->Close();
      if (status == kOk) status = closed;
    }
    if (status == kOk) status = env.fs.Replace(scratch, work_dir + marks.name);
    if (status != kOk) {
      env.fs.Remove(scratch).IgnoreError();
      return status;
    }
  }
  return kOk;
}

}  // namespace tarnway
