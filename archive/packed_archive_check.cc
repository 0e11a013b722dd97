/*
 * Reads a zip archive's own records back and compares them with the bytes in the file. Check
 * drives one Checker through a fixed order: file size, leading mark, end record, central
 * directory, then each entry's local header and data, and last the overlaps between entries. The
 * size bounds every read and the end record locates the directory, so these steps cannot change
 * places. The first mismatch ends the check as kDamaged, while a sign of Zip64 ends it early as
 * kWhole.
 */
#include "archive/packed_archive_check.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "archive/crc32.h"

namespace tarnway {

namespace {

// The marks are written as Le32 reads them: the bytes "P", "K", 3, 4 give 0x04034b50, with "P"
// (0x50) lowest.
constexpr std::uint32_t kLocalHeaderMark = 0x04034b50;
constexpr std::uint32_t kCentralEntryMark = 0x02014b50;
constexpr std::uint32_t kEndRecordMark = 0x06054b50;
constexpr std::uint32_t kDataDescriptorMark = 0x08074b50;
constexpr std::size_t kLocalHeaderSize = 30;
constexpr std::size_t kCentralEntrySize = 46;
constexpr std::size_t kEndRecordSize = 22;
constexpr std::size_t kMaxComment = 65535;
// A central directory larger than this is not one the tool wrote.
constexpr std::uint32_t kMaxDirectory = 64u << 20;

std::uint32_t Le16(const std::uint8_t* p) { return p[0] | (p[1] << 8); }
std::uint32_t Le32(const std::uint8_t* p) {
  // The cast matters for p[3]: as a promoted signed int, a byte of 0x80 or more would be shifted
  // into the sign bit.
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// One record of the central directory. `end` stays 0 until CheckEntry works it out from the local
// header.
struct Entry {
  std::uint32_t flags = 0;
  std::uint32_t method = 0;
  std::uint32_t crc = 0;
  std::uint32_t packed_size = 0;
  std::uint32_t size = 0;
  std::uint32_t offset = 0;
  std::string name;
  std::int64_t end = 0;  // after the data (and the data descriptor)
};

class Checker {
 public:
  explicit Checker(File& file) : file_(file) {}

  PackedArchive Check();

 private:
  // Succeeds only when all `n` bytes lie within size_ and arrive in one read, so size_ must be set
  // before the first call.
  bool ReadAt(std::int64_t pos, void* buf, std::size_t n) {
    if (pos < 0 || pos + static_cast<std::int64_t>(n) > size_) return false;
    if (file_.Seek(pos) != kOk) return false;
    std::size_t got = 0;
    return file_.Read(buf, n, &got) == kOk && got == n;
  }
  bool FindEndRecord();
  bool ReadDirectory();
  bool CheckEntry(Entry& entry);
  bool StoredDataMatch(const Entry& entry, std::int64_t data_start);

  File& file_;
  std::int64_t size_ = 0;
  std::int64_t end_record_ = 0;
  std::uint32_t entry_count_ = 0;
  std::uint32_t directory_size_ = 0;
  std::uint32_t directory_offset_ = 0;
  bool zip64_ = false;
  std::vector<Entry> entries_;
};

bool Checker::FindEndRecord() {
  if (size_ < static_cast<std::int64_t>(kEndRecordSize)) return false;
  // The comment's length is unknown until the record is found, so the search covers the longest
  // one: 22 + 65535 = 65557 bytes, or the whole file when that is shorter.
  const std::int64_t tail_size =
      std::min<std::int64_t>(size_, kEndRecordSize + kMaxComment);
  std::vector<std::uint8_t> tail(static_cast<std::size_t>(tail_size));
  if (!ReadAt(size_ - tail_size, tail.data(), tail.size())) return false;
  // The last end record whose comment runs exactly to the end of the file.
  for (std::int64_t at = tail_size - static_cast<std::int64_t>(kEndRecordSize); at >= 0; --at) {
    const std::uint8_t* p = tail.data() + at;
    if (Le32(p) != kEndRecordMark) continue;
    if (at + static_cast<std::int64_t>(kEndRecordSize + Le16(p + 20)) != tail_size) continue;
    // From a place in the tail to one in the file: with 100000 bytes and no comment, 100000 -
    // 65557 + 65535 = 99978, which is 22 before the end.
    end_record_ = size_ - tail_size + at;
    entry_count_ = Le16(p + 10);
    directory_size_ = Le32(p + 12);
    directory_offset_ = Le32(p + 16);
    zip64_ = entry_count_ == 0xFFFF || directory_size_ == 0xFFFFFFFFu ||
             directory_offset_ == 0xFFFFFFFFu || Le16(p + 4) != 0 || Le16(p + 6) != 0;
    return true;
  }
  return false;
}

bool Checker::ReadDirectory() {
  // Bytes lost ahead of the directory show up here: offset 40000 and size 200 need the end record
  // at 40200, but with 1000 bytes gone it stands at 39200. The sum is taken in 64 bits so that it
  // cannot wrap.
  if (static_cast<std::int64_t>(directory_offset_) + directory_size_ != end_record_) return false;
  if (directory_size_ > kMaxDirectory) return false;
  std::vector<std::uint8_t> dir(directory_size_);
  if (!ReadAt(directory_offset_, dir.data(), dir.size())) return false;
  std::size_t at = 0;
  for (std::uint32_t i = 0; i < entry_count_; ++i) {
    if (at + kCentralEntrySize > dir.size()) return false;
    const std::uint8_t* p = dir.data() + at;
    if (Le32(p) != kCentralEntryMark) return false;
    Entry e;
    e.flags = Le16(p + 8);
    e.method = Le16(p + 10);
    e.crc = Le32(p + 16);
    e.packed_size = Le32(p + 20);
    e.size = Le32(p + 24);
    const std::size_t name_size = Le16(p + 28);
    const std::size_t rest = name_size + Le16(p + 30) + Le16(p + 32);
    e.offset = Le32(p + 42);
    // The three lengths come from the file itself, so they are checked before the name is copied.
    if (at + kCentralEntrySize + rest > dir.size()) return false;
    e.name.assign(reinterpret_cast<const char*>(p + kCentralEntrySize), name_size);
    if (e.packed_size == 0xFFFFFFFFu || e.size == 0xFFFFFFFFu || e.offset == 0xFFFFFFFFu) {
      zip64_ = true;
    }
    entries_.push_back(std::move(e));
    at += kCentralEntrySize + rest;
  }
  // Bytes left over behind the counted entries fail the check too.
  return at == dir.size();
}

bool Checker::StoredDataMatch(const Entry& entry, std::int64_t data_start) {
  if (entry.packed_size != entry.size) return false;
  std::vector<std::uint8_t> buffer(64 * 1024);
  std::uint32_t crc = 0;
  std::int64_t pos = data_start;
  std::int64_t left = entry.size;
  while (left > 0) {
    const std::size_t n = static_cast<std::size_t>(
        std::min<std::int64_t>(left, static_cast<std::int64_t>(buffer.size())));
    if (!ReadAt(pos, buffer.data(), n)) return false;
    // Each piece continues the sum of the one before: 200003 bytes take three pieces of 65536 and
    // one of 3395.
    crc = Crc32(crc, buffer.data(), n);
    pos += static_cast<std::int64_t>(n);
    left -= static_cast<std::int64_t>(n);
  }
  return crc == entry.crc;
}

bool Checker::CheckEntry(Entry& entry) {
  std::uint8_t header[kLocalHeaderSize];
  if (!ReadAt(entry.offset, header, sizeof header)) return false;
  if (Le32(header) != kLocalHeaderMark) return false;
  const std::size_t name_size = Le16(header + 26);
  // The data start follows from this header's own extra length, as the directory's extra field may
  // differ in length.
  const std::size_t extra_size = Le16(header + 28);
  std::string name(name_size, '\0');
  if (!ReadAt(entry.offset + static_cast<std::int64_t>(kLocalHeaderSize), name.data(),
              name_size) ||
      name != entry.name) {
    return false;
  }
  const std::int64_t data_start =
      entry.offset + static_cast<std::int64_t>(kLocalHeaderSize + name_size + extra_size);
  entry.end = data_start + entry.packed_size;
  if (entry.flags & 0x08) {
    // A data descriptor follows, with or without its mark.
    std::uint8_t mark[4];
    if (!ReadAt(entry.end, mark, sizeof mark)) return false;
    // The CRC and two sizes take 12 bytes, and the mark adds 4.
    entry.end += Le32(mark) == kDataDescriptorMark ? 16 : 12;
  }
  if (entry.end > directory_offset_) return false;
  // Method 0 is stored data. For other methods the position is checked but not the content.
  return entry.method != 0 || StoredDataMatch(entry, data_start);
}

PackedArchive Checker::Check() {
  if (file_.Size(&size_) != kOk) return PackedArchive::kDamaged;
  std::uint8_t mark[4];
  if (!ReadAt(0, mark, sizeof mark)) return PackedArchive::kDamaged;
  if (mark[0] != 'P' || mark[1] != 'K') return PackedArchive::kNotZip;
  if (!FindEndRecord()) return PackedArchive::kDamaged;
  if (zip64_) return PackedArchive::kWhole;
  if (!ReadDirectory()) return PackedArchive::kDamaged;
  // Asked again because a single directory entry can also set zip64_.
  if (zip64_) return PackedArchive::kWhole;
  for (Entry& entry : entries_) {
    if (!CheckEntry(entry)) return PackedArchive::kDamaged;
  }
  // The directory need not list entries in file order. Once they are sorted by offset, comparing
  // neighbours finds any overlap; entries that touch or leave a gap pass.
  std::sort(entries_.begin(), entries_.end(),
            [](const Entry& a, const Entry& b) { return a.offset < b.offset; });
  for (std::size_t i = 1; i < entries_.size(); ++i) {
    if (entries_[i - 1].end > entries_[i].offset) return PackedArchive::kDamaged;
  }
  return PackedArchive::kWhole;
}

}  // namespace

PackedArchive CheckPackedArchive(FileSystem& fs, const std::string& path) {
  std::unique_ptr<File> file;
  if (fs.Open(path, OpenMode::kRead, &file) != kOk) return PackedArchive::kDamaged;
  const PackedArchive result = Checker(*file).Check();
  file->Close().IgnoreError();  // read only: the check has its answer
  return result;
}

}  // namespace tarnway
