// Cached readers of the two record sources the import and the repack walk:
// a message source (128-byte blocks) and an index source (5-byte records).
// Each reads its file in aligned chunks of 400 records, one read call per
// chunk, and serves every record of the loaded chunk without file access.
//
// A record that does not exist (a number below 1, past the end of the file,
// or in a chunk that could not be read) is never handed back as data: the
// read says false, so that callers can treat it as a damaged record.
#pragma once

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

// The message source, with a 400-block cache (51,200 bytes) held from
// OpenMsgReader to CloseMsgReader.
class MsgReader {
 public:
  MsgReader(FileSystem& fs, Console& console);
  ~MsgReader();
  MsgReader(const MsgReader&) = delete;
  MsgReader& operator=(const MsgReader&) = delete;

  // "OPEN RESOURCE ERROR " + n when the file cannot be opened; later chunk
  // loads then report "MESSAGE READ ERROR 103".
  void OpenMsgReader(const std::string& name);
  // Copies block n (1-based). False when block n does not exist (n < 1,
  // past the end of the file, or its chunk could not be read: "MESSAGE READ
  // ERROR " + n); *block is then all zeros.
  bool ReadBlock(std::int32_t n, Block* block);
  // "CLOSE RESOURCE " + n when the close fails; the cache is released.
  void CloseMsgReader();
  // Whole blocks in the open file (0 when none is open).
  std::int32_t block_count() const;
  // The first failure to open or read the source since it was opened, 0
  // when none: records that existed but could not be read are lost data.
  Status error() const { return error_; }

 private:
  FileSystem& fs_;
  Console& console_;
  std::unique_ptr<File> file_;
  std::unique_ptr<std::uint8_t[]> cache_;
  std::int32_t block_count_ = 0;
  std::int32_t loaded_chunk_ = 0;   // 0 = none
  std::int32_t loaded_blocks_ = 0;  // whole blocks the loaded chunk holds
  Status error_ = kOk;
};

// The index source, with a 400-record cache (2,000 bytes). Failures to open
// or close it are not reported.
class NdxReader {
 public:
  NdxReader(FileSystem& fs, Console& console);
  ~NdxReader();
  NdxReader(const NdxReader&) = delete;
  NdxReader& operator=(const NdxReader&) = delete;

  void OpenNdxReader(const std::string& name);
  // False when record n does not exist ("NDX READ ERROR " + n when the read
  // itself failed); otherwise *block_number = MsbinToLong of the record's
  // BlockNo.
  bool ReadNdx(std::int32_t n, std::int32_t* block_number);
  void CloseNdxReader();
  // As MsgReader::error.
  Status error() const { return error_; }

 private:
  FileSystem& fs_;
  Console& console_;
  std::unique_ptr<File> file_;
  std::unique_ptr<std::uint8_t[]> cache_;
  std::int32_t record_count_ = 0;
  std::int32_t loaded_chunk_ = 0;
  std::int32_t loaded_records_ = 0;
  Status error_ = kOk;
};

}  // namespace tarnway
