#include "common/text_file.h"

#include <algorithm>

namespace tarnway {

namespace {

constexpr std::size_t kReadBuffer = 8192;
constexpr std::size_t kWriteBuffer = 8192;
constexpr char kCtrlZ = 26;

}  // namespace

TextReader::TextReader(File& file) : file_(file), buffer_(kReadBuffer) {}

bool TextReader::Fill() {
  if (pos_ < len_) return true;
  if (end_) return false;
  std::size_t got = 0;
  const Status status = file_.Read(buffer_.data(), buffer_.size(), &got);
  if (status != kOk && status_ == kOk) status_ = status;
  pos_ = 0;
  len_ = status == kOk ? got : 0;
  if (len_ == 0) end_ = true;
  return len_ > 0;
}

bool TextReader::AtEnd() {
  if (!Fill()) return true;
  if (buffer_[pos_] == kCtrlZ) {
    end_ = true;
    // Dropping the buffered rest makes every later Fill fail.
    len_ = pos_;
    return true;
  }
  return false;
}

bool TextReader::ReadLine(std::string* line, std::size_t max) {
  line->clear();
  if (AtEnd()) return false;
  // `line` keeps at most max + 1 characters of the raw line: enough to cut
  // it at `max` once a trailing CR has been taken off.
  std::size_t count = 0;
  // Kept outside the buffer, so a CR is remembered across a refill.
  bool last_cr = false;
  for (;;) {
    if (!Fill()) break;
    const char c = buffer_[pos_];
    if (c == kCtrlZ) {
      end_ = true;
      len_ = pos_;
      break;
    }
    ++pos_;
    if (c == '\n') break;
    if (line->size() <= max) line->push_back(c);
    ++count;
    last_cr = c == '\r';
  }
  // "ABCD", CR, LF with max 4 gives count 5 and logical 4.
  const std::size_t logical = count - (last_cr ? 1 : 0);
  line->resize(std::min(max, logical));
  return true;
}

TextWriter::TextWriter(File& file) : file_(file) { buffer_.reserve(kWriteBuffer); }

// A writer whose caller wants the status has flushed it; one left without
// (its writing ended early by another failure) has nothing left to say.
TextWriter::~TextWriter() { Flush().IgnoreError(); }

void TextWriter::WriteLine(std::string_view text) {
  buffer_ += text;
  buffer_ += "\r\n";
  // A failure stays in status_, for the caller's Flush to return.
  if (buffer_.size() >= kWriteBuffer) Flush().IgnoreError();
}

Status TextWriter::Flush() {
  if (!buffer_.empty()) {
    const Status status = file_.Write(buffer_.data(), buffer_.size());
    if (status != kOk && status_ == kOk) status_ = status;
    // Cleared after a failed write too, so those lines are not retried.
    buffer_.clear();
  }
  return status_;
}

}  // namespace tarnway
