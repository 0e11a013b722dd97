#include "msgbase/read_marks.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string_view>
#include <utility>

#include "common/file_helpers.h"
#include "common/text.h"
#include "msgbase/control_dat.h"
#include "msgbase/index_names.h"
#include "platform/wildcard.h"

namespace tarnway {

namespace {

// A message the marks file did not know: unread.
constexpr char kUnread = '\0';
// The index of the letters to the user.
constexpr const char* kPersonalArea = "PERSONAL.NDX";

// The index files of the reader's areas, in its order: PERSONAL.NDX first,
// then one per conference that CONTROL.DAT lists (a number no index can
// have names none).
Status ReaderAreas(FileSystem& fs, const std::string& work_dir, std::vector<std::string>* areas) {
  areas->assign({kPersonalArea});
  ControlDat control;
  const Status status = ReadControlDat(fs, work_dir + "CONTROL.DAT", &control);
  if (status == kFileNotFound) return kOk;
  for (const ListedConference& c : control.conferences) {
    const std::int32_t number = TextToInt(c.number);
    areas->push_back(number >= 0 && number <= 0xFFFF
                         ? ConferenceIndexName(static_cast<std::uint16_t>(number))
                         : std::string());
  }
  return status;
}

// FNV-1a, 64 bits.
constexpr std::uint64_t kDigestBasis = 14695981039346656037ull;
constexpr std::uint64_t kDigestPrime = 1099511628211ull;

std::uint64_t Mix(std::uint64_t digest, const void* bytes, std::size_t n) {
  const auto* p = static_cast<const unsigned char*>(bytes);
  for (std::size_t i = 0; i < n; ++i) digest = (digest ^ p[i]) * kDigestPrime;
  return digest;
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

// The digest of the header at `block` of the message file; 0 for a block
// that the file does not hold.
Status ReadHeaderDigest(File& messages, std::int64_t size, std::int32_t block,
                        std::uint64_t* digest) {
  *digest = 0;
  const std::int64_t at = (static_cast<std::int64_t>(block) - 1) * kBlockSize;
  if (block < 1 || at + static_cast<std::int64_t>(kBlockSize) > size) return kOk;
  RETURN_IF_ERROR(messages.Seek(at));
  MsgHeader header{};
  std::size_t have = 0;
  RETURN_IF_ERROR(messages.Read(header.data(), header.size(), &have));
  if (have < header.size()) return kOk;  // the file is shorter than it was
  *digest = HeaderDigest(header);
  return kOk;
}

// The scratch files: the stored layout, and a marks file being rewritten.
constexpr const char* kStoredLayout = "READMARK.OLD";
constexpr const char* kScratch = "READMARK.TMP";
// An entry in READMARK.OLD: its block, then its header's digest.
constexpr std::size_t kEntryBytes = sizeof(std::int32_t) + sizeof(std::uint64_t);

// The areas of the base in the work directory, read one at a time.
class LayoutReader {
 public:
  LayoutReader(Env& env, std::string work_dir) : env_(env), work_dir_(std::move(work_dir)) {}
  LayoutReader(const LayoutReader&) = delete;
  LayoutReader& operator=(const LayoutReader&) = delete;
  ~LayoutReader() {
    // Only read, and closed by Close on every way that reads it whole.
    if (messages_) messages_->Close().IgnoreError();
  }

  Status Open() {
    RETURN_IF_ERROR(ReaderAreas(env_.fs, work_dir_, &areas_));
    const std::string name = work_dir_ + "MESSAGES.DAT";
    bool have_messages = false;
    RETURN_IF_ERROR(FileExists(env_.fs, name, &have_messages));
    if (!have_messages) return kOk;
    RETURN_IF_ERROR(env_.fs.Open(name, OpenMode::kRead, &messages_));
    return messages_->Size(&messages_size_);
  }
  const std::vector<std::string>& areas() const { return areas_; }
  // The entries of area `i`, in the order of its index.
  Status Read(std::size_t i, std::vector<ReaderEntry>* entries) {
    entries->clear();
    const std::string index_name = work_dir_ + areas_[i];
    bool have_index = false;
    RETURN_IF_ERROR(FileExists(env_.fs, index_name, &have_index));
    if (!have_index) return kOk;
    RETURN_IF_ERROR(ReadWholeFile(env_.fs, index_name, &records_));
    entries->reserve(records_.size() / kNdxRecordSize);
    for (std::size_t at = 0; at + kNdxRecordSize <= records_.size(); at += kNdxRecordSize) {
      ReaderEntry entry;
      entry.block = MsbinToLong(reinterpret_cast<const std::uint8_t*>(records_.data() + at));
      if (messages_) {
        RETURN_IF_ERROR(ReadHeaderDigest(*messages_, messages_size_, entry.block, &entry.header));
      }
      entries->push_back(entry);
    }
    return kOk;
  }
  Status Close() {
    if (!messages_) return kOk;
    const Status status = messages_->Close();
    messages_.reset();
    return status;
  }

 private:
  Env& env_;
  const std::string work_dir_;
  std::vector<std::string> areas_;
  std::unique_ptr<File> messages_;
  std::int64_t messages_size_ = 0;
  std::string records_;
};

std::string PackEntries(const std::vector<ReaderEntry>& entries) {
  std::string bytes(entries.size() * kEntryBytes, '\0');
  char* at = bytes.data();
  for (const ReaderEntry& e : entries) {
    std::memcpy(at, &e.block, sizeof e.block);
    std::memcpy(at + sizeof e.block, &e.header, sizeof e.header);
    at += kEntryBytes;
  }
  return bytes;
}

std::vector<ReaderEntry> UnpackEntries(const std::string& bytes) {
  std::vector<ReaderEntry> entries(bytes.size() / kEntryBytes);
  const char* at = bytes.data();
  for (ReaderEntry& e : entries) {
    std::memcpy(&e.block, at, sizeof e.block);
    std::memcpy(&e.header, at + sizeof e.block, sizeof e.header);
    at += kEntryBytes;
  }
  return entries;
}

}  // namespace

std::uint64_t HeaderDigest(const MsgHeader& header) {
  const std::uint64_t digest = Mix(kDigestBasis, header.data(), header.size());
  return digest == 0 ? 1 : digest;
}

std::vector<std::int32_t> MatchAreaEntries(const std::vector<ReaderEntry>& before,
                                           const std::vector<ReaderEntry>& now) {
  // The same block with the same header: the import and pruning leave the
  // stored messages where they are. Then the same header: the repack has
  // moved it.
  const auto place_key = [](const ReaderEntry& e) {
    return Mix(e.header, &e.block, sizeof e.block);
  };
  std::vector<bool> taken(before.size(), false);
  std::vector<std::int32_t> match(now.size(), -1);
  std::vector<Keyed> keyed(before.size());
  for (int pass = 0; pass < 2; ++pass) {
    const bool by_place = pass == 0;
    for (std::uint32_t i = 0; i < before.size(); ++i) {
      keyed[i] = {by_place ? place_key(before[i]) : before[i].header, i};
    }
    std::sort(keyed.begin(), keyed.end());
    for (std::size_t i = 0; i < now.size(); ++i) {
      if (match[i] >= 0) continue;
      const ReaderEntry& e = now[i];
      match[i] = by_place ? TakeFirst(keyed, place_key(e), taken,
                                      [&](std::uint32_t j) {
                                        return before[j].block == e.block &&
                                               before[j].header == e.header;
                                      })
                          : TakeFirst(keyed, e.header, taken, [&](std::uint32_t j) {
                              return before[j].header == e.header;
                            });
    }
  }
  return match;
}

const MarksFormat* MarksFormatOf(std::string_view name) {
  for (const MarksFormat* format : kMarksFormats) {
    if (WildcardMatch(format->pattern, name)) return format;
  }
  return nullptr;
}

Status ReadMarks::Take(Env& env, const std::string& work_dir) {
  files_.clear();
  segments_.clear();
  std::vector<MarksFile> files;
  for (const MarksFormat* format : kMarksFormats) {
    std::vector<std::string> names;
    RETURN_IF_ERROR(env.fs.Find(work_dir + format->pattern, &names));
    for (std::string& name : names) files.push_back({std::move(name), format});
  }
  if (files.empty()) return kOk;
  if (const Status status = TakeLayout(env, work_dir, work_dir); status != kOk) return status;
  files_ = std::move(files);
  return kOk;
}

Status ReadMarks::TakeLayout(Env& env, const std::string& layout_dir,
                             const std::string& scratch_dir) {
  segments_.clear();
  stored_layout_ = scratch_dir + kStoredLayout;
  LayoutReader layout(env, layout_dir);
  Status status = layout.Open();
  std::unique_ptr<File> out;
  if (status == kOk) status = env.fs.Open(stored_layout_, OpenMode::kCreate, &out);
  std::vector<ReaderEntry> entries;
  std::int64_t first = 0;
  for (std::size_t i = 0; status == kOk && i < layout.areas().size(); ++i) {
    status = layout.Read(i, &entries);
    if (status != kOk || entries.empty()) continue;
    const std::string bytes = PackEntries(entries);
    status = out->Write(bytes.data(), bytes.size());
    const auto count = static_cast<std::int64_t>(entries.size());
    segments_.push_back({layout.areas()[i], first, count});
    first += count;
  }
  CloseInto(out, &status);
  const Status closed = layout.Close();
  if (status == kOk) status = closed;
  if (status != kOk) {
    // A layout that cannot be removed is written over by the next run.
    env.fs.Remove(stored_layout_).IgnoreError();
    segments_.clear();
  }
  return status;
}

void ReadMarks::RenameArea(const std::string& from, const std::string& to) {
  for (Segment& segment : segments_) {
    if (SameName(segment.area, from)) segment.area = to;
  }
}

Status ReadMarks::Carry(Env& env, const std::string& work_dir) {
  if (files_.empty()) return kOk;
  const std::string scratch = work_dir + kScratch;
  for (std::size_t i = 0; i < files_.size(); ++i) {
    const MarksFile& file = files_[i];
    Status status = CarryOne(env, work_dir, work_dir + file.name, *file.format, scratch);
    // The stored layout goes before the last file takes its new marks: what
    // is left behind is then never a base with its marks carried and the
    // scratch file beside them.
    if (status == kOk && i + 1 == files_.size()) status = env.fs.Remove(stored_layout_);
    if (status == kOk) status = env.fs.Replace(scratch, work_dir + file.name);
    if (status != kOk) {
      env.fs.Remove(scratch).IgnoreError();  // written over by the next run
      return status;
    }
  }
  files_.clear();
  return kOk;
}

Status CarryMarksFile(Env& env, const std::string& from_dir, const std::string& name,
                      const std::string& to_dir, const std::string& scratch_dir) {
  const MarksFormat* format = MarksFormatOf(name);
  if (format == nullptr) return kInvalidData;
  ReadMarks marks;
  Status status = marks.TakeLayout(env, from_dir, scratch_dir);
  const std::string scratch = scratch_dir + kScratch;
  if (status == kOk) status = marks.CarryOne(env, to_dir, from_dir + name, *format, scratch);
  if (status == kOk) status = env.fs.Replace(scratch, to_dir + name);
  // Scratch files in the caller's own directory, which goes with them.
  env.fs.Remove(scratch).IgnoreError();
  env.fs.Remove(marks.stored_layout_).IgnoreError();
  return status;
}

Status ReadMarks::CarryOne(Env& env, const std::string& layout_dir, const std::string& marks_name,
                           const MarksFormat& format, const std::string& out_name) {
  std::unique_ptr<File> stored, marks, out;
  std::int64_t marks_size = 0;
  Status status = env.fs.Open(stored_layout_, OpenMode::kRead, &stored);
  if (status == kOk) status = env.fs.Open(marks_name, OpenMode::kRead, &marks);
  if (status == kOk) status = marks->Size(&marks_size);
  if (status == kOk) status = env.fs.Open(out_name, OpenMode::kCreate, &out);
  LayoutReader layout(env, layout_dir);
  if (status == kOk) status = layout.Open();

  // Where each stored area's marks begin in the marks file, in messages:
  // the file lists the areas of its format alone.
  const auto listed = [&format](const std::string& area) {
    return format.personal || area != kPersonalArea;
  };
  std::vector<std::int64_t> marks_first(segments_.size(), 0);
  for (std::size_t s = 0, at = 0; s < segments_.size(); ++s) {
    marks_first[s] = static_cast<std::int64_t>(at);
    if (listed(segments_[s].area)) at += static_cast<std::size_t>(segments_[s].count);
  }
  const auto width = static_cast<std::int64_t>(format.bytes);
  std::vector<bool> used(segments_.size(), false);
  std::vector<ReaderEntry> now;
  std::string bytes, old_bytes, old_marks;
  for (std::size_t i = 0; status == kOk && i < layout.areas().size(); ++i) {
    if (!listed(layout.areas()[i])) continue;
    status = layout.Read(i, &now);
    if (status != kOk || now.empty()) continue;
    // The area as it was: the first of that name not yet paired (an area
    // CONTROL.DAT lists twice is listed twice by the reader).
    std::size_t s = 0;
    while (s < segments_.size() && (used[s] || segments_[s].area != layout.areas()[i])) ++s;
    std::vector<ReaderEntry> before;
    if (s < segments_.size()) {
      used[s] = true;
      const Segment& segment = segments_[s];
      std::size_t have = 0;
      old_bytes.resize(static_cast<std::size_t>(segment.count) * kEntryBytes);
      status = stored->Seek(segment.first * static_cast<std::int64_t>(kEntryBytes));
      if (status == kOk) status = stored->Read(old_bytes.data(), old_bytes.size(), &have);
      if (status == kOk && have != old_bytes.size()) status = kDiskReadError;
      if (status != kOk) break;
      before = UnpackEntries(old_bytes);
      // Messages past the end of the marks file have the status the reader
      // gives them.
      old_marks.assign(before.size() * format.bytes, format.past_the_end);
      const std::int64_t from = marks_first[s] * width;
      if (from < marks_size) {
        const auto n = static_cast<std::size_t>(
            std::min<std::int64_t>(segment.count * width, marks_size - from));
        status = marks->Seek(from);
        if (status == kOk) status = marks->Read(old_marks.data(), n, &have);
        if (status == kOk && have != n) status = kDiskReadError;
        if (status != kOk) break;
      }
    }
    const std::vector<std::int32_t> match = MatchAreaEntries(before, now);
    bytes.assign(now.size() * format.bytes, kUnread);
    for (std::size_t j = 0; j < now.size(); ++j) {
      if (match[j] < 0) continue;
      const auto k = static_cast<std::size_t>(match[j]);
      std::copy_n(old_marks.begin() + static_cast<std::ptrdiff_t>(k * format.bytes),
                  format.bytes, bytes.begin() + static_cast<std::ptrdiff_t>(j * format.bytes));
    }
    status = out->Write(bytes.data(), bytes.size());
  }
  const Status closed = layout.Close();
  if (status == kOk) status = closed;
  CloseInto(out, &status);
  CloseInto(marks, &status);
  CloseInto(stored, &status);
  return status;
}

}  // namespace tarnway
