#include "msgbase/extended_headers.h"

#include <algorithm>
#include <cstddef>
#include <memory>
#include <string_view>
#include <functional>
#include <utility>

#include "common/file_helpers.h"
#include "msgbase/records.h"

namespace tarnway {

namespace {

constexpr std::size_t kChunk = 64 * 1024;
// A key line is short; a longer line is part of a section's text.
constexpr std::size_t kKeyLineMax = 64;
// Hex digits of an offset that fits in 63 bits.
constexpr std::size_t kMaxHexDigits = 15;

std::int64_t HeaderOffset(std::int32_t block) {
  return (std::int64_t{block} - 1) * static_cast<std::int64_t>(kBlockSize);
}

std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' ||
                        s.back() == '\n')) {
    s.remove_suffix(1);
  }
  return s;
}

// The offset a key names; -1 when it is no hex number.
std::int64_t ParseHexOffset(std::string_view key) {
  key = TrimBlanks(key);
  if (key.empty() || key.size() > kMaxHexDigits) return -1;
  std::int64_t value = 0;
  for (char c : key) {
    int digit = 0;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (c >= 'a' && c <= 'f') {
      digit = c - 'a' + 10;
    } else if (c >= 'A' && c <= 'F') {
      digit = c - 'A' + 10;
    } else {
      return -1;
    }
    value = value * 16 + digit;
  }
  return value;
}

// Where each section's text lies in the file: the bytes after its key line
// up to the next key line or the end of the file.
struct Section {
  std::int64_t begin = 0;
  std::int64_t end = 0;
  bool ends_line = true;  // its last byte is a line feed (or it is empty)
};

// Reads the file once from the start and hands over each section as it
// ends, with the offset its key names. Keys that are no offset are left out
// with their text; nothing is kept of a section once it is handed over.
class SectionScanner {
 public:
  using Sink = std::function<void(std::int64_t offset, const Section& section)>;
  explicit SectionScanner(Sink sink) : sink_(std::move(sink)) {}
  Status Scan(File& file);
  // The line end of the file's first key line: the one new key lines take.
  // Known before the first section is handed over.
  const std::string& line_end() const { return line_end_; }

 private:
  void Line(std::int64_t begin, std::int64_t end, std::string_view head, bool is_long);
  void CloseSection(std::int64_t end, bool ends_line);

  Sink sink_;
  std::string line_end_ = "\r\n";
  bool saw_key_ = false;
  std::int64_t open_offset_ = -1;  // the section being read; -1: none, or one left out
  std::int64_t open_begin_ = 0;
};

Status SectionScanner::Scan(File& file) {
  auto chunk = std::make_unique<char[]>(kChunk);
  std::string head;  // the first kKeyLineMax bytes of the line being read
  bool is_long = false;
  std::int64_t pos = 0;
  std::int64_t line_begin = 0;
  char last = '\n';
  for (;;) {
    std::size_t got = 0;
    RETURN_IF_ERROR(file.Read(chunk.get(), kChunk, &got));
    if (got == 0) break;
    for (std::size_t i = 0; i < got; ++i) {
      const char c = chunk[i];
      ++pos;
      if (head.size() < kKeyLineMax) {
        head += c;
      } else {
        is_long = true;
      }
      if (c == '\n') {
        Line(line_begin, pos, head, is_long);
        line_begin = pos;
        head.clear();
        is_long = false;
      }
      last = c;
    }
  }
  if (!head.empty()) Line(line_begin, pos, head, is_long);
  CloseSection(pos, last == '\n');
  return kOk;
}

void SectionScanner::Line(std::int64_t begin, std::int64_t end, std::string_view head,
                          bool is_long) {
  if (is_long) return;
  const std::string_view text = TrimBlanks(head);
  if (text.size() < 2 || text.front() != '[' || text.back() != ']') return;
  CloseSection(begin, true);
  if (!saw_key_) {
    saw_key_ = true;
    line_end_ = head.size() >= 2 && head.substr(head.size() - 2) == "\r\n" ? "\r\n" : "\n";
  }
  // A key that is no offset: its text belongs to no message.
  const std::int64_t offset = ParseHexOffset(text.substr(1, text.size() - 2));
  if (offset < 0) return;
  open_offset_ = offset;
  open_begin_ = end;
}

void SectionScanner::CloseSection(std::int64_t end, bool ends_line) {
  if (open_offset_ >= 0) {
    sink_(open_offset_, Section{open_begin_, end, ends_line || end == open_begin_});
  }
  open_offset_ = -1;
}

// The rewritten file, written in chunks; the first failure is kept.
class Output {
 public:
  explicit Output(File& file) : file_(file) {}
  void Put(std::string_view bytes) {
    buffer_.append(bytes);
    if (buffer_.size() >= kChunk) Flush();
  }
  // Copies `n` bytes of `from` at `pos` (the whole rest when n < 0); keeps
  // whether the last byte copied ended a line.
  void Copy(File& from, std::int64_t pos, std::int64_t n) {
    if (status_ != kOk) return;
    if (const Status status = from.Seek(pos); status != kOk) {
      status_ = status;
      return;
    }
    if (!chunk_) chunk_ = std::make_unique<char[]>(kChunk);
    char* const chunk = chunk_.get();
    while (n != 0) {
      const std::size_t want =
          n < 0 ? kChunk : static_cast<std::size_t>(std::min<std::int64_t>(n, kChunk));
      std::size_t got = 0;
      if (const Status status = from.Read(chunk, want, &got); status != kOk) {
        status_ = status;
        return;
      }
      if (got == 0) {
        // The file is shorter than it was when it was scanned.
        if (n > 0) status_ = kDiskReadError;
        return;
      }
      Put(std::string_view(chunk, got));
      if (n > 0) n -= static_cast<std::int64_t>(got);
    }
  }
  bool empty() const { return written_ == 0 && buffer_.empty(); }
  bool ends_line() const {
    return buffer_.empty() ? last_ == '\n' : buffer_.back() == '\n';
  }
  Status Finish() {
    Flush();
    return status_;
  }

 private:
  void Flush() {
    if (buffer_.empty()) return;
    last_ = buffer_.back();
    written_ += static_cast<std::int64_t>(buffer_.size());
    if (status_ == kOk) status_ = file_.Write(buffer_.data(), buffer_.size());
    buffer_.clear();
  }

  File& file_;
  std::unique_ptr<char[]> chunk_;  // what Copy reads through
  std::string buffer_;
  std::int64_t written_ = 0;
  char last_ = '\n';
  Status status_ = kOk;
};

}  // namespace

std::string HeadersSectionKey(std::int32_t block) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::uint64_t offset = static_cast<std::uint64_t>(HeaderOffset(block));
  std::string hex;
  do {
    hex.insert(hex.begin(), kDigits[offset % 16]);
    offset /= 16;
  } while (offset != 0);
  return "[" + hex + "]";
}

Status RekeyHeaders(FileSystem& fs, const std::string& source, const std::string& kept,
                    const std::vector<BlockMove>& moves, const std::string& scratch,
                    const std::string& target) {
  bool have_source = false;
  RETURN_IF_ERROR(FileExists(fs, source, &have_source));
  if (!have_source) return kOk;
  // The moves by the block they come from, those of one block in their
  // order; only the first section of a block is carried.
  std::vector<std::uint32_t> by_from(moves.size());
  for (std::uint32_t i = 0; i < by_from.size(); ++i) by_from[i] = i;
  std::stable_sort(by_from.begin(), by_from.end(), [&moves](std::uint32_t a, std::uint32_t b) {
    return moves[a].from < moves[b].from;
  });
  std::vector<bool> carried(moves.size(), false);

  std::unique_ptr<File> in, copy_from, stored, out_file;
  bool keep = false;
  if (!kept.empty()) RETURN_IF_ERROR(FileExists(fs, kept, &keep));
  Status status = fs.Open(source, OpenMode::kRead, &in);
  if (status == kOk) status = fs.Open(source, OpenMode::kRead, &copy_from);
  std::unique_ptr<Output> out;
  bool out_file_tried = false;
  // The result is begun at its first section: the whole of `kept`, then
  // the sections, each on lines of its own.
  const auto begin_output = [&](const std::string& line_end) {
    if (out || status != kOk) return;
    if (keep) status = fs.Open(kept, OpenMode::kRead, &stored);
    if (status != kOk) return;
    out_file_tried = true;
    status = fs.Open(scratch, OpenMode::kCreate, &out_file);
    if (status != kOk) return;
    out = std::make_unique<Output>(*out_file);
    if (stored) out->Copy(*stored, 0, -1);
    if (!line_end.empty() && !out->ends_line()) out->Put(line_end);
  };

  SectionScanner scanner([&](std::int64_t offset, const Section& section) {
    if (status != kOk || offset % static_cast<std::int64_t>(kBlockSize) != 0) return;
    const std::int64_t block = offset / static_cast<std::int64_t>(kBlockSize) + 1;
    auto it = std::lower_bound(by_from.begin(), by_from.end(), block,
                               [&moves](std::uint32_t i, std::int64_t b) {
                                 return moves[i].from < b;
                               });
    if (it == by_from.end() || moves[*it].from != block || carried[*it]) return;
    carried[*it] = true;
    begin_output(scanner.line_end());
    if (!out) return;
    for (; it != by_from.end() && moves[*it].from == block; ++it) {
      out->Put(HeadersSectionKey(moves[*it].to));
      out->Put(scanner.line_end());
      out->Copy(*copy_from, section.begin, section.end - section.begin);
      if (!section.ends_line) out->Put(scanner.line_end());
    }
  });
  if (status == kOk) {
    // The sink keeps its own failure in `status`.
    const Status scanned = scanner.Scan(*in);
    if (status == kOk) status = scanned;
  }

  const bool any = out != nullptr;
  // Nothing carried: `kept` alone is the result.
  if (status == kOk && !any && keep && kept == target) {
    for (auto* file : {&in, &copy_from}) CloseInto(*file, &status);
    return status;
  }
  if (status == kOk && !any && keep) begin_output("");
  const bool empty = out == nullptr || out->empty();
  if (out) {
    const Status finished = out->Finish();
    if (status == kOk) status = finished;
  }
  for (auto* file : {&out_file, &in, &copy_from, &stored}) CloseInto(*file, &status);
  // The scratch file goes on every way out; one that cannot be removed is
  // written over by the next rekeying, and the failure that counts is the
  // one returned.
  if (status != kOk) {
    if (out_file_tried) fs.Remove(scratch).IgnoreError();
    return status;
  }

  if (empty) {
    if (out) fs.Remove(scratch).IgnoreError();
    const Status removed = fs.Remove(target);
    return removed == kFileNotFound ? kOk : removed;
  }
  const Status replaced = fs.Replace(scratch, target);
  if (replaced != kOk) fs.Remove(scratch).IgnoreError();
  return replaced;
}

}  // namespace tarnway
