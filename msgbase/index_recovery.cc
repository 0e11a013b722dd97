#include "msgbase/index_recovery.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/console_prompts.h"
#include "common/file_helpers.h"
#include "msgbase/index_names.h"
#include "msgbase/msg_reader.h"
#include "msgbase/records.h"
#include "platform/wildcard.h"

namespace tarnway {

namespace {

// Block 1 of a packet's message file is the producer's notice.
constexpr std::int64_t kFirstMessageBlock = 2;
// Records held back before they are written out, over all conferences.
constexpr std::size_t kPendingRecordsMax = 4000;
constexpr std::size_t kConferenceNumbers = 65536;

// Finds the first of `indexes` with a record that points at no message
// header of MESSAGES.TMP: below block 2, past its end, or at a block that
// fails HeaderIsValid. *damaged is its name, or "" when every record points
// at a header. Returns 0, or the first failure to measure, open or read
// MESSAGES.TMP or one of the indexes (after the reader's report): the
// import must not go on without knowing.
Status FindDamagedIndex(Env& env, const std::string& work_dir,
                        const std::vector<std::string>& indexes, std::string* damaged) {
  damaged->clear();
  MsgReader messages(env.fs, env.console);
  messages.OpenMsgReader(work_dir + "MESSAGES.TMP");
  const std::int32_t blocks = messages.block_count();
  Status status = messages.error();
  for (const std::string& name : indexes) {
    if (status != kOk || !damaged->empty()) break;
    const std::string path = work_dir + name;
    std::int32_t count = 0;
    status = MeasureNdxRecords(env.fs, path, &count);
    if (status != kOk) break;
    NdxReader index(env.fs, env.console);
    index.OpenNdxReader(path);
    for (std::int32_t i = 1; i <= count && index.error() == kOk; ++i) {
      std::int32_t b = 0;
      if (!index.ReadNdx(i, &b)) break;
      MsgHeader header;
      if (b < kFirstMessageBlock || b > blocks || !messages.ReadBlock(b, &header) ||
          !HeaderIsValid(header)) {
        if (messages.error() == kOk) *damaged = name;
        break;
      }
    }
    // Read as far as needed, or failed already: a failed close loses nothing.
    index.CloseNdxReader().IgnoreError();
    status = index.error() != kOk ? index.error() : messages.error();
  }
  // As above; the close's report line is the reader's error.
  messages.CloseMsgReader().IgnoreError();
  if (status == kOk) status = messages.error();
  if (status != kOk) damaged->clear();
  return status;
}

class IndexRecovery {
 public:
  IndexRecovery(Env& env, const std::string& work_dir, std::string_view old_replies_key)
      : fs_(env.fs),
        work_dir_(work_dir),
        old_replies_index_(std::string(old_replies_key) + ".IDX"),
        reader_(env.fs, env.console),
        created_(kConferenceNumbers) {}

  Status Run();

 private:
  // The header at block b when it starts a message that lies wholly in the
  // file: it passes HeaderIsValid and its blocks end at the file's end at
  // the latest.
  bool MessageAt(std::int64_t b, MsgHeader* header);
  // The first block from `from` on that starts a message followed by a valid
  // header or by the end of the file; past the end when there is none.
  std::int64_t Resynchronise(std::int64_t from);
  // True when block b is the end of the file or a valid header. Read through
  // a handle of its own, so that the walk's cache keeps its chunk.
  bool HeaderOrEndAt(std::int64_t b);
  void Add(std::uint16_t conference, std::int64_t block);
  void Flush();
  void Keep(Status status) {
    if (error_ == kOk) error_ = status;
  }

  FileSystem& fs_;
  const std::string& work_dir_;
  const std::string old_replies_index_;
  std::string source_name_;
  MsgReader reader_;
  std::int64_t blocks_ = 0;  // whole blocks of the message file
  std::unique_ptr<File> lookahead_;
  bool lookahead_tried_ = false;
  std::map<std::uint16_t, std::string> pending_;  // record bytes per conference
  std::size_t pending_count_ = 0;
  std::vector<bool> created_;  // per conference: its index has been created
  Status error_ = kOk;
};

Status IndexRecovery::Run() {
  source_name_ = work_dir_ + "MESSAGES.TMP";
  reader_.OpenMsgReader(source_name_);
  blocks_ = reader_.block_count();
  std::int64_t b = kFirstMessageBlock;
  while (b <= blocks_ && reader_.error() == kOk) {
    MsgHeader header;
    if (MessageAt(b, &header)) {
      Add(ReadLe16(header, msg_header::kConfNumber.offset), b);
      b += HeaderBlockCount(header);
    } else {
      b = Resynchronise(b + 1);
    }
  }
  // Read whole, or failed already: a failed close loses nothing.
  reader_.CloseMsgReader().IgnoreError();
  Keep(reader_.error());
  if (lookahead_) lookahead_->Close().IgnoreError();  // read only
  Flush();
  return error_;
}

bool IndexRecovery::MessageAt(std::int64_t b, MsgHeader* header) {
  if (!reader_.ReadBlock(static_cast<std::int32_t>(b), header)) return false;
  return HeaderIsValid(*header) && b + HeaderBlockCount(*header) - 1 <= blocks_;
}

std::int64_t IndexRecovery::Resynchronise(std::int64_t from) {
  for (std::int64_t c = from; c <= blocks_ && reader_.error() == kOk; ++c) {
    MsgHeader header;
    if (MessageAt(c, &header) && HeaderOrEndAt(c + HeaderBlockCount(header))) return c;
  }
  return blocks_ + 1;
}

bool IndexRecovery::HeaderOrEndAt(std::int64_t b) {
  if (b == blocks_ + 1) return true;
  if (!lookahead_tried_) {
    lookahead_tried_ = true;
    if (fs_.Open(source_name_, OpenMode::kReadWrite, &lookahead_) != kOk) lookahead_.reset();
  }
  if (!lookahead_) return false;
  MsgHeader header;
  std::size_t got = 0;
  if (lookahead_->Seek((b - 1) * static_cast<std::int64_t>(kBlockSize)) != kOk ||
      lookahead_->Read(header.data(), header.size(), &got) != kOk || got != header.size()) {
    return false;
  }
  return HeaderIsValid(header);
}

void IndexRecovery::Add(std::uint16_t conference, std::int64_t block) {
  // The import neither reads nor erases the packet's old-replies index.
  if (SameName(ConferenceIndexName(conference, ".IDX"), old_replies_index_)) return;
  const NdxRecord record = MakeNdxRecord(static_cast<std::int32_t>(block));
  pending_[conference].append(reinterpret_cast<const char*>(record.data()), record.size());
  if (++pending_count_ >= kPendingRecordsMax) Flush();
}

void IndexRecovery::Flush() {
  for (const auto& [conference, records] : pending_) {
    const std::string name = work_dir_ + ConferenceIndexName(conference, ".IDX");
    std::unique_ptr<File> file;
    Status status = kOk;
    if (created_[conference]) {
      std::int64_t size = 0;
      status = fs_.Open(name, OpenMode::kReadWrite, &file);
      if (status == kOk) status = file->Size(&size);
      if (status == kOk) status = file->Seek(size);
    } else {
      status = fs_.Open(name, OpenMode::kCreate, &file);
      created_[conference] = status == kOk;
    }
    if (status == kOk) {
      status = file->Write(records.data(), records.size());
      const Status closed = file->Close();
      if (status == kOk) status = closed;
    }
    Keep(status);
  }
  pending_.clear();
  pending_count_ = 0;
}

}  // namespace

Status PacketConferenceIndexes(FileSystem& fs, const std::string& work_dir,
                               std::string_view old_replies_key,
                               std::vector<std::string>* indexes) {
  const std::string old_replies_index = std::string(old_replies_key) + ".IDX";
  RETURN_IF_ERROR(fs.Find(work_dir + "*.IDX", indexes));
  std::erase_if(*indexes, [&](const std::string& name) {
    return SameName(name, "PERSONAL.IDX") || SameName(name, old_replies_index);
  });
  return kOk;
}

Status RebuildConferenceIndexes(Env& env, const std::string& work_dir,
                                std::string_view old_replies_key, const std::string& damaged) {
  if (!damaged.empty()) {
    RETURN_IF_ERROR(WriteLine(env.console, "Packet index " + ConferenceKey(damaged) +
                                               ".NDX points at no message; the messages are "
                                               "filed by their headers"));
    std::vector<std::string> indexes;
    RETURN_IF_ERROR(PacketConferenceIndexes(env.fs, work_dir, old_replies_key, &indexes));
    for (const std::string& name : indexes) RETURN_IF_ERROR(env.fs.Remove(work_dir + name));
  }
  return IndexRecovery(env, work_dir, old_replies_key).Run();
}

Status BuildConferenceIndexesFromHeaders(Env& env, const std::string& work_dir,
                                         std::string_view old_replies_key) {
  bool have_messages = false;
  RETURN_IF_ERROR(FileExists(env.fs, work_dir + "MESSAGES.TMP", &have_messages));
  if (!have_messages) return kOk;
  std::vector<std::string> indexes;
  RETURN_IF_ERROR(PacketConferenceIndexes(env.fs, work_dir, old_replies_key, &indexes));
  std::string damaged;
  if (!indexes.empty()) {
    RETURN_IF_ERROR(FindDamagedIndex(env, work_dir, indexes, &damaged));
    if (damaged.empty()) return kOk;
  }
  return RebuildConferenceIndexes(env, work_dir, old_replies_key, damaged);
}

}  // namespace tarnway
