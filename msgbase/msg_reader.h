// Cached readers of the two record sources the import and the repack walk:
// a message source (128-byte blocks) and an index source (5-byte records).
// Each reads its file in aligned chunks of 400 records, one read call per
// chunk, and serves every record of a cached chunk without file access. The
// message source keeps the last two chunks it used, so that a walk that goes
// back over a chunk boundary (an index newest first, whose messages' texts
// run into the chunk above) reads each chunk once; the index source, always
// walked forwards, keeps one.
//
// A record that does not exist (a number below 1, past the end of the file,
// or in a chunk that could not be read) is never handed back as data: the
// read says false, so that callers can treat it as a damaged record.
//
// A failure does not end a walk: the reader writes its report line (the
// tool's own output) and goes on, and error() keeps the first failure since
// the open, the report line's own included when the console cannot take it.
// The caller reads error() where its walk ends; a record that existed but
// could not be read is lost data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "msgbase/records.h"
#include "platform/console.h"
#include "platform/file_system.h"

namespace tarnway {

inline constexpr std::int32_t kChunkRecords = 400;

// Whole records in the named file (its size div 5, or div 128); 0 when the
// file cannot be opened. Files are opened for reading and writing, so a
// read-only file counts 0, just as it cannot be opened as a source.
std::int32_t CountNdxRecords(FileSystem& fs, const std::string& name);
std::int32_t CountBlocks(FileSystem& fs, const std::string& name);
// The same counts for a caller that must tell an empty file from one that
// could not be measured: 2 when there is no such file, another failure's
// status when it is there but cannot be opened or measured.
Status MeasureNdxRecords(FileSystem& fs, const std::string& name, std::int32_t* records);
Status MeasureBlocks(FileSystem& fs, const std::string& name, std::int32_t* blocks);

// The core both readers share: one file of fixed-size records, read in
// aligned chunks of kChunkRecords, the last `chunks` of them kept.
class ChunkedSource {
 public:
  ChunkedSource(std::size_t record_size, int chunks);
  ~ChunkedSource();
  ChunkedSource(const ChunkedSource&) = delete;
  ChunkedSource& operator=(const ChunkedSource&) = delete;

  // Opens and measures the file and allocates the cache; the status of the
  // open, which is also the source's error from now on.
  Status Open(FileSystem& fs, const std::string& name);
  // Record n (from 1), or nullptr when it does not exist. A chunk is read
  // when none of the cached ones holds n; when that read fails, `*failed`
  // gets its status, and the chunk stays cached as holding no record, so
  // that it is neither read nor reported again while it stays.
  const std::uint8_t* Record(std::int32_t n, Status* failed);
  // Closes the file and releases the cache; the status of the close
  // (kFileNotOpen when no file was open).
  Status Close();

  std::int32_t count() const { return count_; }
  // The first failure to open or read the file since it was opened, or one
  // noted by the reader that owns it.
  Status error() const { return error_; }
  void Note(Status status) {
    if (error_.ok()) error_ = status;
  }

 private:
  struct Slot {
    std::int32_t chunk = 0;    // 0 = none
    std::int32_t records = 0;  // whole records the chunk holds
    std::uint64_t used = 0;    // when it last served a record
  };
  Slot* Load(std::int32_t k, Status* failed);

  const std::size_t record_size_;
  const int chunks_;
  std::unique_ptr<File> file_;
  std::unique_ptr<std::uint8_t[]> cache_;  // chunks_ x kChunkRecords records
  std::unique_ptr<Slot[]> slots_;
  std::uint64_t clock_ = 0;
  std::int32_t count_ = 0;
  Status error_ = kOk;
};

// The message source, with a cache of two 400-block chunks (102,400 bytes)
// held from OpenMsgReader to CloseMsgReader.
class MsgReader {
 public:
  MsgReader(FileSystem& fs, Console& console);
  MsgReader(const MsgReader&) = delete;
  MsgReader& operator=(const MsgReader&) = delete;

  // "OPEN RESOURCE ERROR " + n when the file cannot be opened, which is
  // error() from then on; later chunk loads then report "MESSAGE READ ERROR
  // 103".
  void OpenMsgReader(const std::string& name);
  // Copies block n (1-based). False when block n does not exist (n < 1,
  // past the end of the file, or its chunk could not be read: "MESSAGE READ
  // ERROR " + n); *block is then all zeros.
  bool ReadBlock(std::int32_t n, Block* block);
  // The status of the close; "CLOSE RESOURCE " + n when it failed. The cache
  // is released either way. A source that was read whole has lost nothing
  // when its close fails, so the caller may go on.
  Status CloseMsgReader();
  // Whole blocks in the open file (0 when none is open).
  std::int32_t block_count() const { return source_.count(); }
  // The first failure since the open: to open, measure or read the source,
  // or to write a report line (the close's included); 0 when none.
  Status error() const { return source_.error(); }

 private:
  // Writes a report line; one the console cannot take is noted in error().
  void Report(const std::string& line);

  FileSystem& fs_;
  Console& console_;
  ChunkedSource source_;
};

// The index source, with a 400-record cache (2,000 bytes). Failures to open
// or close it have no report line.
class NdxReader {
 public:
  NdxReader(FileSystem& fs, Console& console);
  NdxReader(const NdxReader&) = delete;
  NdxReader& operator=(const NdxReader&) = delete;

  // A failure to open is error() from then on.
  void OpenNdxReader(const std::string& name);
  // False when record n does not exist ("NDX READ ERROR " + n when the read
  // itself failed); otherwise *block_number = MsbinToLong of the record's
  // BlockNo.
  bool ReadNdx(std::int32_t n, std::int32_t* block_number);
  // The status of the close, as MsgReader::CloseMsgReader.
  Status CloseNdxReader();
  // As MsgReader::error.
  Status error() const { return source_.error(); }

 private:
  FileSystem& fs_;
  Console& console_;
  ChunkedSource source_;
};

}  // namespace tarnway
