#include "msgbase/message_import.h"

#include <cstdint>
#include <algorithm>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "common/console_prompts.h"
#include "common/file_helpers.h"
#include "common/run_stop.h"
#include "msgbase/buffered_writers.h"
#include "msgbase/conf_rules.h"
#include "msgbase/extended_headers.h"
#include "msgbase/index_recovery.h"
#include "msgbase/msg_reader.h"
#include "msgbase/records.h"
#include "platform/wildcard.h"

namespace tarnway {

namespace {

// Stands in for a database file that could be neither opened nor created:
// every write to it fails, so the buffered writers report their lines and
// the import records the loss.
class NotOpenFile : public File {
 public:
  Status Read(void*, std::size_t, std::size_t* got) override {
    *got = 0;
    return kFileNotOpen;
  }
  Status Write(const void*, std::size_t) override { return kFileNotOpen; }
  Status Seek(std::int64_t) override { return kFileNotOpen; }
  Status Size(std::int64_t*) override { return kFileNotOpen; }
  Status Truncate() override { return kFileNotOpen; }
  Status Close() override { return kFileNotOpen; }
};

// A file the import writes: the real one when it could be had.
struct OutputFile {
  std::unique_ptr<File> file;
  NotOpenFile not_open;
  File& get() { return file ? *file : not_open; }
};

// The size of a file in bytes; -1 when it cannot be opened.
std::int64_t SizeOf(FileSystem& fs, const std::string& name) {
  std::unique_ptr<File> file;
  if (fs.Open(name, OpenMode::kRead, &file) != kOk) return -1;
  std::int64_t size = -1;
  if (file->Size(&size) != kOk) size = -1;
  file->Close().IgnoreError();
  return size;
}

// The scratch index of one conference, which every packet index is built in.
constexpr std::string_view kScratchIndex = "TEMP.NDX";

class MessageImport {
 public:
  MessageImport(Env& env, const std::string& work_dir, const BbsSettings& settings,
                const PacketInfo& packet)
      : env_(env),
        fs_(env.fs),
        work_dir_(work_dir),
        settings_(settings),
        packet_(packet),
        key_(settings.OldRepliesConf),
        source_(env.fs, env.console) {}

  Status Run();

 private:
  void ImportConference(const std::string& name);
  void CopyMessage(std::int32_t block_number);
  void WriteRecord(OutputFile& index, const NdxRecord& record);
  void CloseWritten(OutputFile& output);
  // Puts the records of `scratch` in front of those of `index`: the old
  // records are appended to the scratch file, which then takes the index's
  // name. An append that fell short leaves the index whole and the scratch
  // file beside it.
  // Merges a personal or old-replies list as MergeIndex does; an empty one
  // is erased and leaves the index alone.
  void MergeList(const std::string& scratch, const std::string& index);
  void MergeIndex(const std::string& scratch, const std::string& index);
  // Keeps the first failure to open or read a source that exists: its
  // messages would be lost if the run went on as if they had been imported.
  void KeepReadError(Status status) {
    if (read_error_ == kOk) read_error_ = status;
  }

  Env& env_;
  FileSystem& fs_;
  const std::string& work_dir_;
  const BbsSettings& settings_;
  const PacketInfo& packet_;
  const std::string key_;  // the old-replies conference
  HeaderStamp stamp_;
  std::int32_t next_block_ = 0;  // blocks MESSAGES.DAT holds, new ones included
  // Where each imported message went, while the packet has extended headers.
  bool packet_has_headers_ = false;
  std::vector<BlockMove> moves_;
  bool write_failed_ = false;
  Status read_error_ = kOk;

  MsgReader source_;
  OutputFile messages_;
  std::optional<FBuf> message_buffer_;
  OutputFile personal_;
  OutputFile old_replies_;

  // The conference being imported.
  std::int32_t msg_type_ = 1;
  OutputFile* scratch_ = nullptr;
  IBuf* scratch_buffer_ = nullptr;
};

Status MessageImport::Run() {
  stamp_ = MakeHeaderStamp(env_.clock, packet_);
  WriteLine(env_.console, "Updating Message Base");
  // A packet sent without conference indexes, or with one that points
  // elsewhere than at a message, gets them from its message file; one whose
  // indexes could not be built whole is not imported. Done before the
  // progress line, which the line saying so would break.
  if (const Status status = BuildConferenceIndexesFromHeaders(env_, work_dir_, key_);
      status != kOk) {
    return status;
  }
  BeginProgress(env_.console);

  const std::string source_name = work_dir_ + "MESSAGES.TMP";
  if (!FileExists(fs_, source_name)) {
    EndProgress(env_.console);
    return kOk;
  }

  // The packet's own personal index would be imported as a conference.
  if (const Status status = EraseFiles(fs_, work_dir_ + "PERSONAL.IDX"); status != kOk) {
    EndProgress(env_.console);
    return status;
  }
  const std::string packet_headers = work_dir_ + "HEADERS.TMP";
  packet_has_headers_ = FileExists(fs_, packet_headers);
  const std::string personal_name = work_dir_ + "PERSONAL.TMP";
  const std::string old_replies_name = work_dir_ + key_ + ".TMP";
  for (auto [name, index] : {std::pair{&personal_name, &personal_},
                             std::pair{&old_replies_name, &old_replies_}}) {
    const Status status = fs_.Open(*name, OpenMode::kCreate, &index->file);
    if (status != kOk) StopWithRuntimeError(env_.console, status);
  }

  const std::string messages_name = work_dir_ + "MESSAGES.DAT";
  message_buffer_.emplace(env_.console);
  // A base that is there but cannot be measured would be written over from
  // its first block: it is not opened, and the writes report the failure.
  const Status measured = MeasureBlocks(fs_, messages_name, &next_block_);
  const Status open_status =
      measured == kOk || measured == kFileNotFound
          ? fs_.Open(messages_name, OpenMode::kReadWrite, &messages_.file)
          : measured;
  if (open_status == kOk) {
    // Whole blocks only: a partial block at the end is overwritten.
    if (messages_.file->Seek(std::int64_t{next_block_} * kBlockSize) != kOk) {
      write_failed_ = true;
    }
  } else if (open_status == kFileNotFound) {
    if (fs_.Open(messages_name, OpenMode::kCreate, &messages_.file) != kOk) {
      messages_.file.reset();
    }
  } else {
    // The file is there but cannot be written: creating it anew would throw
    // away the messages the indexes point at.
    messages_.file.reset();
  }

  if (next_block_ == 0) {
    // A message file starts with its producer block: readers skip block 1,
    // and a message there would never be shown.
    message_buffer_->BufWrite(messages_.get(), ProducerNoticeBlock());
    next_block_ = 1;
  }

  source_.OpenMsgReader(source_name);
  for (const std::string& name : fs_.Find(work_dir_ + "*.IDX")) ImportConference(name);
  KeepReadError(source_.error());
  source_.CloseMsgReader();

  message_buffer_->CloseBuf(messages_.get());
  if (message_buffer_->write_failed()) write_failed_ = true;
  message_buffer_.reset();
  CloseWritten(messages_);
  CloseWritten(old_replies_);
  CloseWritten(personal_);

  MergeList(personal_name, work_dir_ + "PERSONAL.NDX");
  MergeList(old_replies_name, work_dir_ + key_ + ".NDX");

  // The packet's extended headers describe its own message file: each
  // imported message's section follows it to its offset in the base.
  const std::string headers = work_dir_ + "HEADERS.DAT";
  KeepReadError(
      RekeyHeaders(fs_, packet_headers, headers, moves_, work_dir_ + "HEADERS.TM2", headers));

  EndProgress(env_.console);
  if (read_error_ != kOk) return read_error_;
  return write_failed_ ? kDiskWriteError : kOk;
}

void MessageImport::ImportConference(const std::string& name) {
  // The packet's own old-replies index is left for the restore to erase.
  if (SameName(name, key_ + ".IDX")) return;
  const std::string conference = name.substr(0, name.find('.'));
  // A packet index named like the scratch index would be appended to itself.
  if (SameName(conference + ".NDX", kScratchIndex)) return;
  msg_type_ = GetConfRule(settings_, conference).MsgType;

  const std::string path = work_dir_ + name;
  if (msg_type_ == 0) {
    if (EraseFiles(fs_, path) != kOk) write_failed_ = true;
    return;
  }
  // A packet index that is there but cannot be measured would import none
  // of its messages.
  std::int32_t count = 0;
  if (const Status measured = MeasureNdxRecords(fs_, path, &count); measured != kOk) {
    KeepReadError(measured);
    return;
  }
  const std::string target = ChangeExtension(path, ".NDX");
  ShowProgressItem(env_.console, BaseName(target));

  const std::string scratch_name = work_dir_ + std::string(kScratchIndex);
  OutputFile scratch;
  if (fs_.Open(scratch_name, OpenMode::kCreate, &scratch.file) != kOk) scratch.file.reset();
  IBuf buffer(env_.console);
  scratch_ = &scratch;
  scratch_buffer_ = &buffer;
  NdxReader index(fs_, env_.console);
  index.OpenNdxReader(path);

  for (std::int32_t i = 1; i <= count; ++i) {
    std::int32_t block_number = 0;
    if (index.ReadNdx(i, &block_number)) CopyMessage(block_number);
  }

  KeepReadError(index.error());
  index.CloseNdxReader();
  buffer.CloseIBuf(scratch.get());
  if (buffer.write_failed()) write_failed_ = true;
  CloseWritten(scratch);
  scratch_ = nullptr;
  scratch_buffer_ = nullptr;

  MergeIndex(scratch_name, target);
}

void MessageImport::CopyMessage(std::int32_t block_number) {
  MsgHeader header;
  // A record that points outside the message file, a header that fails its
  // test or runs past the end of the file: a damaged message, skipped.
  if (!source_.ReadBlock(block_number, &header) || !HeaderIsValid(header)) return;
  const std::int32_t blocks = HeaderBlockCount(header);
  if (std::int64_t{block_number} + blocks - 1 > source_.block_count()) return;

  const UserMatch match = MatchUser(header, packet_);
  if (!MessageSelected(msg_type_, match)) return;
  StampHeader(header, settings_.StampNewMsgs, stamp_);

  const NdxRecord record = MakeNdxRecord(next_block_ + 1);
  if (packet_has_headers_) moves_.push_back({block_number, next_block_ + 1});
  next_block_ += blocks;
  if (match.to_user) WriteRecord(personal_, record);
  if (match.from_user) WriteRecord(old_replies_, record);
  scratch_buffer_->BufIWrite(scratch_->get(), record);

  message_buffer_->BufWrite(messages_.get(), header);
  Block text;
  for (std::int32_t i = 1; i < blocks; ++i) {
    // A failed read is reported by the reader; the message keeps its length.
    source_.ReadBlock(block_number + i, &text);
    message_buffer_->BufWrite(messages_.get(), text);
  }
}

void MessageImport::WriteRecord(OutputFile& index, const NdxRecord& record) {
  if (index.get().Write(record.data(), record.size()) != kOk) write_failed_ = true;
}

void MessageImport::CloseWritten(OutputFile& output) {
  if (output.file && output.file->Close() != kOk) write_failed_ = true;
  output.file.reset();
}

void MessageImport::MergeList(const std::string& scratch, const std::string& index) {
  std::int32_t records = 0;
  const Status measured = MeasureNdxRecords(fs_, scratch, &records);
  if (measured != kOk) {
    write_failed_ = true;
    return;
  }
  // An empty list adds nothing: the index stays as it is.
  if (records == 0) {
    if (EraseFiles(fs_, scratch) != kOk) write_failed_ = true;
    return;
  }
  MergeIndex(scratch, index);
}

void MessageImport::MergeIndex(const std::string& scratch, const std::string& index) {
  if (FileExists(fs_, index)) {
    const std::int64_t scratch_size = std::max<std::int64_t>(0, SizeOf(fs_, scratch));
    const std::int64_t index_size = SizeOf(fs_, index);
    const Status appended = AppendFile(fs_, index, scratch);
    if (appended != kOk || index_size < 0 ||
        SizeOf(fs_, scratch) != scratch_size + index_size) {
      write_failed_ = true;
      return;
    }
  }
  // One rename over the old index: there is no moment without it.
  if (fs_.Replace(scratch, index) != kOk) write_failed_ = true;
}

}  // namespace

Status ImportMessages(Env& env, const std::string& work_dir, const BbsSettings& settings,
                      const PacketInfo& packet) {
  return MessageImport(env, work_dir, settings, packet).Run();
}

}  // namespace tarnway
