// Line-by-line reading and writing of the tool's text files (settings,
// configuration, CONTROL.DAT, new-files listings). Lines end in CR LF when
// written; reading accepts CR LF or LF alone, and a Ctrl-Z ends the text.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_system.h"

namespace tarnway {

class TextReader {
 public:
  explicit TextReader(File& file);

  // Reads the next line into `line`, keeping at most `max` characters; the
  // rest of a longer line is skipped. Past the end, `line` is empty and the
  // result false.
  bool ReadLine(std::string* line, std::size_t max = 255);
  // True when no character is left before the end (or a Ctrl-Z).
  bool AtEnd();
  // The first read error met, 0 when none. A read error ends the text (no
  // line follows it): the caller reads status() where its reading ends.
  Status status() const { return status_; }

 private:
  bool Fill();

  File& file_;
  std::vector<char> buffer_;
  std::size_t pos_ = 0;
  std::size_t len_ = 0;
  bool end_ = false;
  Status status_ = kOk;
};

class TextWriter {
 public:
  explicit TextWriter(File& file);
  ~TextWriter();

  // Writes the text and CR LF. A failed write is kept, and what follows it
  // is still buffered and written.
  void WriteLine(std::string_view text);
  // Writes out what is buffered; returns the first write error since the
  // writer was made, 0 when none: the caller flushes where its writing ends.
  Status Flush();
  Status status() const { return status_; }

 private:
  File& file_;
  std::string buffer_;
  Status status_ = kOk;
};

}  // namespace tarnway
