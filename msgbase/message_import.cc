#include "msgbase/message_import.h"

#include <cstdint>
#include <algorithm>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "common/console_prompts.h"
#include "common/file_helpers.h"
#include "msgbase/buffered_writers.h"
#include "msgbase/conf_rules.h"
#include "msgbase/copy_plan.h"
#include "msgbase/extended_headers.h"
#include "msgbase/index_names.h"
#include "msgbase/index_recovery.h"
#include "msgbase/msg_reader.h"
#include "msgbase/records.h"
#include "platform/unopened_file.h"
#include "platform/wildcard.h"

namespace tarnway {

namespace {

// A file the import writes: the real one when it could be had, else an
// UnopenedFile that fails with the open's status, so that the buffered
// writers report their lines and the import goes on to its cleanup.
struct OutputFile {
  std::unique_ptr<File> file;
  File& get() { return *file; }
};

// The size of a file in bytes; -1 when it cannot be opened.
std::int64_t SizeOf(FileSystem& fs, const std::string& name) {
  std::unique_ptr<File> file;
  if (fs.Open(name, OpenMode::kRead, &file) != kOk) return -1;
  std::int64_t size = -1;
  if (file->Size(&size) != kOk) size = -1;
  file->Close().IgnoreError();  // read only: the size is taken
  return size;
}

// The scratch index of one conference, which every packet index is built in.
constexpr std::string_view kScratchIndex = "TEMP.NDX";
// The packet's extended headers, and the import's scratch personal list.
constexpr const char* kPersonalList = "PERSONAL.TMP";

// The blocks waiting to be written when messages are copied in file order
// to their places: shared by the conferences' runs (at most 64 of them, and
// none longer than a batch of the message buffer).
constexpr std::size_t kPlacedBytes = 128 * 1024;
constexpr std::size_t kPlacedStreams = 64;

// One of the packet's conference indexes.
struct PacketIndex {
  std::string name;
  Status measured = kOk;      // of its size
  std::int32_t count = 0;     // its records
  CopyPlan::Range records{};  // in the plan, when there is one
  Status read = kOk;          // of reading it into the plan
};

// A message the import takes, by the block of the packet it comes from and
// the block it gets in the base. A packet's messages stand in its message
// file in the order they came (whatever order its indexes list them in):
// the later, the newer.
struct Taken {
  std::int32_t from;
  std::int32_t block;
};

// Newest first, as every index of the base lists its messages: the later
// import in front, and in one import the later message of the packet.
void SortNewestFirst(std::vector<Taken>& taken) {
  std::stable_sort(taken.begin(), taken.end(),
                   [](const Taken& a, const Taken& b) { return a.from > b.from; });
}

// A packet index the import takes.
struct Conference {
  std::string path;  // work directory + its name
  std::int32_t msg_type;
  std::int32_t count;
  CopyPlan::Range records{};
};

class MessageImport {
 public:
  MessageImport(Env& env, const std::string& work_dir, const BbsSettings& settings,
                const PacketInfo& packet)
      : env_(env),
        fs_(env.fs),
        work_dir_(work_dir),
        settings_(settings),
        packet_(packet),
        key_(packet.OldRepliesConf),
        source_(env.fs, env.console) {}

  Status Run();

 private:
  // Before the conferences are imported: the packet's personal index erased,
  // the files written opened, the conferences listed. Fails only when the
  // personal index cannot be erased or a search fails; any other failure is
  // kept for the import's end.
  Status OpenFiles(const std::string& source_name);
  // After them: the files closed, the lists merged, the extended headers
  // rekeyed. The first failure of the whole import, its reads first.
  Status CloseFiles();
  // The conference's index in the base.
  static std::string IndexOf(const Conference& conference) {
    return ChangeExtension(conference.path, ".NDX");
  }
  std::string OldRepliesList() const { return work_dir_ + key_ + ".TMP"; }
  // Closes the packet's message file and keeps the first failure of reading
  // it, its report lines included. A file read whole has lost nothing when
  // its close fails: the reader has said so, and the import goes on.
  void CloseSource() {
    source_.CloseMsgReader().IgnoreError();
    KeepReadError(source_.error());
  }
  // Gives the packet conference indexes that point at its messages before
  // anything is imported, as BuildConferenceIndexesFromHeaders does. When
  // their records are few enough for a plan, they are checked through it:
  // its reading of the headers in file order then serves the import too.
  Status CheckIndexes(const std::string& source_name);
  // Lists the packet's conference indexes and, when they hold few enough
  // records, reads them into the plan; false when they hold too many.
  bool ReadIndexes(const std::vector<std::string>& names);
  // The packet indexes to import, in the order found; those of conferences
  // with MsgType 0 are erased.
  void ListConferences();
  // Imports one conference; a failure is kept for the import's end.
  void ImportConference(const Conference& conference);
  void CopyMessage(std::int32_t block_number);
  // Gives record i of the plan its place, as CopyMessage would, without
  // copying the message yet.
  void PlaceMessage(std::size_t i);
  // Takes the next message, from block `from` of the packet, for the
  // conference's index and the lists it belongs to; the first block it gets.
  std::int32_t TakeMessage(std::int32_t from, std::int32_t blocks, UserMatch match);
  // Copies the placed messages in file order.
  void CopyPlaced();
  // Writes the records of `taken` to a personal or old-replies list, newest
  // first.
  void WriteList(OutputFile& list, std::vector<Taken>& taken);
  void CloseWritten(OutputFile& output);
  // Opens an output file of the import; one that cannot be had is the
  // import's failure, and an UnopenedFile stands in for it.
  void OpenOutput(const std::string& name, OpenMode mode, OutputFile* output);
  // Merges a personal or old-replies list as MergeIndex does; an empty one
  // is erased and leaves the index alone.
  void MergeList(const std::string& scratch, const std::string& index);
  // Puts the records of `scratch` in front of those of `index`: the old
  // records are appended to the scratch file, which then takes the index's
  // name. An append that fell short leaves the index whole and the scratch
  // file beside it.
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
  FirstError write_error_;  // the first file of the base that could not be written
  Status read_error_ = kOk;

  MsgReader source_;
  std::vector<PacketIndex> packet_indexes_;
  std::vector<Conference> conferences_;
  std::optional<CopyPlan> plan_;
  bool headers_read_ = false;  // by the check, into the plan
  bool placed_ = false;  // messages are placed first, then copied in file order
  OutputFile messages_;
  std::optional<FBuf> message_buffer_;
  OutputFile personal_;
  OutputFile old_replies_;
  std::vector<Taken> personal_taken_;
  std::vector<Taken> old_replies_taken_;

  // The conference being imported.
  std::int32_t msg_type_ = 1;
  std::vector<Taken> conference_taken_;
};

Status MessageImport::Run() {
  stamp_ = MakeHeaderStamp(env_.clock, packet_);
  RETURN_IF_ERROR(WriteLine(env_.console, "Updating Message Base"));
  // A packet sent without conference indexes, or with one that points
  // elsewhere than at a message, gets them from its message file; one whose
  // indexes could not be built whole is not imported. Done before the
  // progress line, which the line saying so would break.
  const std::string source_name = work_dir_ + "MESSAGES.TMP";
  bool have_source = false;
  RETURN_IF_ERROR(FileExists(fs_, source_name, &have_source));
  if (have_source) RETURN_IF_ERROR(CheckIndexes(source_name));
  RETURN_IF_ERROR(BeginProgress(env_.console));
  // The progress line is ended whatever the import met, unless it is the
  // console that failed.
  FirstError status;
  if (have_source) {
    status.Note(OpenFiles(source_name));
    if (status.ok()) {
      for (const Conference& conference : conferences_) {
        RETURN_IF_ERROR(ShowProgressItem(env_.console, BaseName(IndexOf(conference))));
        ImportConference(conference);
      }
      status.Note(CloseFiles());
    }
  }
  status.Note(EndProgress(env_.console));
  return status.status();
}

Status MessageImport::OpenFiles(const std::string& source_name) {
  // The packet's own personal index would be imported as a conference.
  RETURN_IF_ERROR(EraseFiles(fs_, work_dir_ + "PERSONAL.IDX"));
  for (const OffsetKeyedFile& keyed : kOffsetKeyedFiles) {
    bool staged = false;
    RETURN_IF_ERROR(FileExists(fs_, work_dir_ + keyed.staged, &staged));
    packet_has_headers_ = packet_has_headers_ || staged;
  }
  OpenOutput(work_dir_ + kPersonalList, OpenMode::kCreate, &personal_);
  OpenOutput(OldRepliesList(), OpenMode::kCreate, &old_replies_);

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
    write_error_.Note(messages_.file->Seek(std::int64_t{next_block_} * kBlockSize));
  } else if (open_status == kFileNotFound) {
    OpenOutput(messages_name, OpenMode::kCreate, &messages_);
  } else {
    // The file is there but cannot be written: creating it anew would throw
    // away the messages the indexes point at.
    write_error_.Note(open_status);
    messages_.file = std::make_unique<UnopenedFile>(open_status);
  }

  if (next_block_ == 0) {
    // A message file starts with its producer block: readers skip block 1,
    // and a message there would never be shown.
    message_buffer_->BufWrite(messages_.get(), ProducerNoticeBlock());
    next_block_ = 1;
  }

  if (!headers_read_) source_.OpenMsgReader(source_name);
  ListConferences();
  std::vector<CopyPlan::Range> walked;
  for (const Conference& conference : conferences_) walked.push_back(conference.records);
  if (plan_ && plan_->WalkIsScattered(source_.block_count(), walked)) {
    placed_ = true;
    // Indexes built from the headers point at headers only.
    if (!headers_read_) plan_->ReadHeaders(source_, packet_);
  }
  return kOk;
}

Status MessageImport::CloseFiles() {
  if (placed_) CopyPlaced();
  CloseSource();

  if (message_buffer_) {
    message_buffer_->CloseBuf(messages_.get());
    write_error_.Note(message_buffer_->status());
    message_buffer_.reset();
  }
  CloseWritten(messages_);
  WriteList(old_replies_, old_replies_taken_);
  CloseWritten(old_replies_);
  WriteList(personal_, personal_taken_);
  CloseWritten(personal_);

  MergeList(work_dir_ + kPersonalList, work_dir_ + "PERSONAL.NDX");
  MergeList(OldRepliesList(), work_dir_ + key_ + ".NDX");

  // The packet's extended headers and votes describe its own message file:
  // each imported message's section follows it to its offset in the base.
  for (const OffsetKeyedFile& keyed : kOffsetKeyedFiles) {
    const std::string base = work_dir_ + keyed.base;
    KeepReadError(
        RekeyHeaders(fs_, work_dir_ + keyed.staged, base, moves_, work_dir_ + keyed.scratch, base));
  }

  if (read_error_ != kOk) return read_error_;
  return write_error_.status();
}

Status MessageImport::CheckIndexes(const std::string& source_name) {
  std::vector<std::string> indexes;
  RETURN_IF_ERROR(PacketConferenceIndexes(fs_, work_dir_, key_, &indexes));
  if (indexes.empty()) return RebuildConferenceIndexes(env_, work_dir_, key_, "");
  if (!ReadIndexes(indexes)) return BuildConferenceIndexesFromHeaders(env_, work_dir_, key_);

  // A message file or a packet index that is there but cannot be measured,
  // opened or read stops the import before anything is taken.
  source_.OpenMsgReader(source_name);
  Status status = source_.error();
  for (const PacketIndex& packet_index : packet_indexes_) {
    if (status == kOk) status = packet_index.measured;
    if (status == kOk) status = packet_index.read;
  }
  const std::size_t damaged = status == kOk ? plan_->ReadHeaders(source_, packet_) : 0;
  if (status == kOk) status = source_.error();
  if (status == kOk && damaged < plan_->size()) {
    std::size_t i = 0;
    while (packet_indexes_[i].records.end <= damaged) ++i;
    status = RebuildConferenceIndexes(env_, work_dir_, key_, packet_indexes_[i].name);
    packet_indexes_.clear();
    plan_.reset();
  }
  if (status != kOk || !plan_) {
    CloseSource();
    return status != kOk ? status : read_error_;
  }
  headers_read_ = true;
  return kOk;
}

bool MessageImport::ReadIndexes(const std::vector<std::string>& names) {
  packet_indexes_.clear();
  plan_.reset();
  std::size_t records = 0;
  for (const std::string& name : names) {
    PacketIndex& packet_index = packet_indexes_.emplace_back(PacketIndex{name});
    packet_index.measured = MeasureNdxRecords(fs_, work_dir_ + name, &packet_index.count);
    records += static_cast<std::size_t>(packet_index.count);
  }
  if (records > CopyPlan::kMaxRecords) return false;

  plan_.emplace();
  plan_->Reserve(records);
  for (PacketIndex& packet_index : packet_indexes_) {
    packet_index.records.first = plan_->size();
    if (packet_index.count > 0) {
      NdxReader index(fs_, env_.console);
      index.OpenNdxReader(work_dir_ + packet_index.name);
      for (std::int32_t i = 1; i <= packet_index.count; ++i) {
        std::int32_t block_number = 0;
        if (index.ReadNdx(i, &block_number)) plan_->Add(block_number);
      }
      // Read whole, or failed already: a failed close loses nothing.
      index.CloseNdxReader().IgnoreError();
      packet_index.read = index.error();
    }
    packet_index.records.end = plan_->size();
  }
  return true;
}

void MessageImport::ListConferences() {
  if (!headers_read_) {
    std::vector<std::string> indexes;
    KeepReadError(PacketConferenceIndexes(fs_, work_dir_, key_, &indexes));
    ReadIndexes(indexes);
  }
  for (const PacketIndex& packet_index : packet_indexes_) {
    const std::string& name = packet_index.name;
    const std::string conference = ConferenceKey(name);
    // A packet index named like the scratch index would be appended to itself.
    if (SameName(conference + ".NDX", kScratchIndex)) continue;
    const std::int32_t msg_type = GetConfRule(settings_, conference).MsgType;
    const std::string path = work_dir_ + name;
    if (msg_type == 0) {
      write_error_.Note(EraseFiles(fs_, path));
      continue;
    }
    // A packet index that is there but cannot be measured would import none
    // of its messages; one that cannot be read loses some.
    if (packet_index.measured != kOk) {
      KeepReadError(packet_index.measured);
      continue;
    }
    conferences_.push_back({path, msg_type, packet_index.count, packet_index.records});
    KeepReadError(packet_index.read);
  }
}

void MessageImport::ImportConference(const Conference& conference) {
  msg_type_ = conference.msg_type;

  const std::string scratch_name = work_dir_ + std::string(kScratchIndex);
  OutputFile scratch;
  OpenOutput(scratch_name, OpenMode::kCreate, &scratch);
  conference_taken_.clear();

  if (plan_) {
    for (std::size_t i = conference.records.first; i < conference.records.end; ++i) {
      if (placed_) {
        PlaceMessage(i);
      } else {
        CopyMessage(plan_->BlockAt(i));
      }
    }
  } else {
    NdxReader index(fs_, env_.console);
    index.OpenNdxReader(conference.path);
    for (std::int32_t i = 1; i <= conference.count; ++i) {
      std::int32_t block_number = 0;
      if (index.ReadNdx(i, &block_number)) CopyMessage(block_number);
    }
    // Read whole, or failed already: a failed close loses nothing.
    index.CloseNdxReader().IgnoreError();
    KeepReadError(index.error());
  }

  IBuf buffer(env_.console);
  SortNewestFirst(conference_taken_);
  for (const Taken& taken : conference_taken_) {
    buffer.BufIWrite(scratch.get(), MakeNdxRecord(taken.block));
  }
  buffer.CloseIBuf(scratch.get());
  write_error_.Note(buffer.status());
  CloseWritten(scratch);

  MergeIndex(scratch_name, IndexOf(conference));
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
  TakeMessage(block_number, blocks, match);

  message_buffer_->BufWrite(messages_.get(), header);
  Block text;
  for (std::int32_t i = 1; i < blocks; ++i) {
    // A failed read is reported by the reader; the message keeps its length.
    source_.ReadBlock(block_number + i, &text);
    message_buffer_->BufWrite(messages_.get(), text);
  }
}

void MessageImport::PlaceMessage(std::size_t i) {
  const CopyPlan::Header header = plan_->HeaderOf(i);
  if (header.blocks == 0 || !MessageSelected(msg_type_, header.match)) {
    plan_->Place(i, 0);
    return;
  }
  plan_->Place(i, TakeMessage(plan_->BlockAt(i), header.blocks, header.match));
}

std::int32_t MessageImport::TakeMessage(std::int32_t from, std::int32_t blocks,
                                        UserMatch match) {
  const std::int32_t first = next_block_ + 1;
  if (packet_has_headers_) moves_.push_back({from, first});
  next_block_ += blocks;
  const Taken taken{from, first};
  if (match.to_user) personal_taken_.push_back(taken);
  if (match.from_user) old_replies_taken_.push_back(taken);
  conference_taken_.push_back(taken);
  return first;
}

void MessageImport::CopyPlaced() {
  // The message buffer holds the notice block of a new message file, if
  // anything: it goes to block 1 before the messages go to their places.
  message_buffer_->CloseBuf(messages_.get());
  write_error_.Note(message_buffer_->status());
  message_buffer_.reset();

  const std::size_t streams = std::clamp<std::size_t>(conferences_.size(), 1, kPlacedStreams);
  const auto run_blocks = static_cast<std::int32_t>(
      std::clamp<std::size_t>(kPlacedBytes / (streams * kBlockSize), 1, kBatchRecords));
  PlacedWriter writer(env_.console, messages_.get(), streams, run_blocks);
  const auto conference_of = [this](std::size_t record) {
    const auto after = std::upper_bound(
        conferences_.begin(), conferences_.end(), record,
        [](std::size_t r, const Conference& c) { return r < c.records.first; });
    return static_cast<std::size_t>(after - conferences_.begin() - 1);
  };
  plan_->Copy(source_, writer, streams, conference_of,
              [this](MsgHeader& header) { StampHeader(header, settings_.StampNewMsgs, stamp_); });
  writer.Flush();
  write_error_.Note(writer.status());
}

void MessageImport::WriteList(OutputFile& list, std::vector<Taken>& taken) {
  SortNewestFirst(taken);
  std::string records;
  records.reserve(taken.size() * kNdxRecordSize);
  for (const Taken& t : taken) AppendNdxRecord(records, t.block);
  if (!records.empty()) write_error_.Note(list.get().Write(records.data(), records.size()));
}

void MessageImport::OpenOutput(const std::string& name, OpenMode mode, OutputFile* output) {
  write_error_.Note(OpenOrStandIn(fs_, name, mode, &output->file));
}

void MessageImport::CloseWritten(OutputFile& output) {
  if (output.file) write_error_.Note(output.file->Close());
  output.file.reset();
}

void MessageImport::MergeList(const std::string& scratch, const std::string& index) {
  std::int32_t records = 0;
  const Status measured = MeasureNdxRecords(fs_, scratch, &records);
  if (measured != kOk) {
    write_error_.Note(measured);
    return;
  }
  // An empty list adds nothing: the index stays as it is.
  if (records == 0) {
    write_error_.Note(EraseFiles(fs_, scratch));
    return;
  }
  MergeIndex(scratch, index);
}

void MessageImport::MergeIndex(const std::string& scratch, const std::string& index) {
  bool have_index = false;
  if (const Status searched = FileExists(fs_, index, &have_index); searched != kOk) {
    write_error_.Note(searched);
    return;
  }
  if (have_index) {
    const std::int64_t scratch_size = std::max<std::int64_t>(0, SizeOf(fs_, scratch));
    const std::int64_t index_size = SizeOf(fs_, index);
    Status appended = AppendFile(fs_, index, scratch);
    // The sizes tell an append that fell short without saying why.
    if (appended == kOk &&
        (index_size < 0 || SizeOf(fs_, scratch) != scratch_size + index_size)) {
      appended = kDiskWriteError;
    }
    if (appended != kOk) {
      write_error_.Note(appended);
      return;
    }
  }
  // One rename over the old index: there is no moment without it.
  write_error_.Note(fs_.Replace(scratch, index));
}

}  // namespace

Status ImportMessages(Env& env, const std::string& work_dir, const BbsSettings& settings,
                      const PacketInfo& packet) {
  return MessageImport(env, work_dir, settings, packet).Run();
}

}  // namespace tarnway
