#include "msgbase/repack.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "common/console_prompts.h"
#include "common/dates.h"
#include "common/file_helpers.h"
#include "msgbase/buffered_writers.h"
#include "msgbase/conf_rules.h"
#include "msgbase/extended_headers.h"
#include "msgbase/index_names.h"
#include "msgbase/msg_reader.h"
#include "platform/unopened_file.h"
#include "platform/wildcard.h"

namespace tarnway {

namespace {

// A new file of the repack: an UnopenedFile stands in for one that could not
// be created, and the repack goes on to fail with the creation's status.
struct NewFile {
  std::unique_ptr<File> file;
  Status created = kOk;
};

NewFile CreateNewFile(FileSystem& fs, const std::string& name) {
  NewFile out;
  out.created = OpenOrStandIn(fs, name, OpenMode::kCreate, &out.file);
  return out;
}

// The day number of a header's date MM-DD-YY, its century read as every
// message's age is read.
std::int32_t HeaderDay(const MsgHeader& header) {
  static_assert(msg_header::kDate.width == 8);
  return ShortDateDayNumber(
      {reinterpret_cast<const char*>(header.data()) + msg_header::kDate.offset,
       msg_header::kDate.width});
}

// The personal or old-replies list as the repack found it, whose order the
// new one keeps: each message it listed that the repack keeps takes its old
// place under its new block. A message the list no longer held (its limit
// cut it) is not listed again, so that a list holds the newest of its
// messages however often the base is repacked. The memory taken is that of
// the list.
class ListOrder {
 public:
  // Reads the list at `path`; none there is an empty list.
  Status Read(FileSystem& fs, const std::string& path) {
    old_.clear();
    bool exists = false;
    RETURN_IF_ERROR(FileExists(fs, path, &exists));
    if (!exists) return kOk;
    std::string records;
    RETURN_IF_ERROR(ReadWholeFile(fs, path, &records));
    for (std::size_t at = 0; at + kNdxRecordSize <= records.size(); at += kNdxRecordSize) {
      old_.push_back(MsbinToLong(reinterpret_cast<const std::uint8_t*>(records.data() + at)));
    }
    new_.assign(old_.size(), 0);
    by_block_.resize(old_.size());
    for (std::uint32_t i = 0; i < by_block_.size(); ++i) by_block_[i] = i;
    std::stable_sort(by_block_.begin(), by_block_.end(),
                     [this](std::uint32_t a, std::uint32_t b) { return old_[a] < old_[b]; });
    return kOk;
  }
  // The message of old block `from` is kept at block `to`: the first place
  // of the list that holds it, and that no copy took before, gets it.
  void Kept(std::int32_t from, std::int32_t to) {
    auto it = std::lower_bound(by_block_.begin(), by_block_.end(), from,
                               [this](std::uint32_t i, std::int32_t b) { return old_[i] < b; });
    for (; it != by_block_.end() && old_[*it] == from; ++it) {
      if (new_[*it] != 0) continue;
      new_[*it] = to;
      return;
    }
  }
  // The records of the new list, in the old order.
  std::string Records() const {
    std::string records;
    for (const std::int32_t block : new_) {
      if (block != 0) AppendNdxRecord(records, block);
    }
    return records;
  }

 private:
  std::vector<std::int32_t> old_;        // old blocks, in list order
  std::vector<std::int32_t> new_;        // their new blocks; 0 while not kept
  std::vector<std::uint32_t> by_block_;  // places of the list by old block
};

class Repack {
 public:
  Repack(Env& env, const std::string& work_dir, const BbsSettings& settings,
         const PacketInfo& packet)
      : env_(env), work_dir_(work_dir), settings_(settings), packet_(packet),
        reader_(env.fs, env.console), ndx_reader_(env.fs, env.console) {}

  Status Run();

 private:
  // Copies the kept messages of one conference; only a progress line that
  // cannot be written stops the repack here, every other failure is kept
  // for its end.
  Status CopyConference(const std::string& found);
  void CopyMessage(std::int32_t block, IBuf& ibuf, File& index, std::int32_t conf_purge_days);

  Env& env_;
  const std::string& work_dir_;
  const BbsSettings& settings_;
  const PacketInfo& packet_;
  MsgReader reader_;
  NdxReader ndx_reader_;
  std::int32_t today_ = 0;
  std::int32_t personal_purge_days_ = 0;
  std::int32_t old_replies_purge_days_ = 0;
  std::int32_t next_block_ = 0;
  // Where each kept message went, while the base has extended headers.
  bool base_has_headers_ = false;
  std::vector<BlockMove> moves_;
  std::unique_ptr<FBuf> fbuf_;
  NewFile messages_;
  NewFile personal_;
  NewFile old_replies_;
  ListOrder personal_order_;
  ListOrder old_replies_order_;
  // The new indexes, under their scratch names: only these replace the old
  // ones, whatever else lies in the work directory under such a name.
  std::vector<std::string> new_indexes_;
  FirstError write_error_;   // the first file of the new base that could not be written
  Status read_error_ = kOk;  // the first source that existed but could not be read
};

Status Repack::Run() {
  RETURN_IF_ERROR(WriteLine(env_.console, "Repacking Message Base..."));
  RETURN_IF_ERROR(BeginProgress(env_.console));
  today_ = DayNumber(TodayDateText(env_.clock));
  personal_purge_days_ = GetConfRule(settings_, "PERSONAL").PurgeDays;
  old_replies_purge_days_ = GetConfRule(settings_, packet_.OldRepliesConf).PurgeDays;
  const Block notice = ProducerNoticeBlock();

  fbuf_ = std::make_unique<FBuf>(env_.console);
  messages_ = CreateNewFile(env_.fs, work_dir_ + "MESSAGES.TMP");
  fbuf_->BufWrite(*messages_.file, notice);
  next_block_ = 1;
  personal_ = CreateNewFile(env_.fs, work_dir_ + "PERSONAL.IDX");
  old_replies_ = CreateNewFile(env_.fs, work_dir_ + packet_.OldRepliesConf + ".IDX");
  new_indexes_ = {"PERSONAL.IDX", packet_.OldRepliesConf + ".IDX"};

  const std::string old_base = work_dir_ + "MESSAGES.DAT";
  bool had_base = false;
  std::vector<std::string> indexes;
  // A search that fails makes the new base fail as a read error does.
  FirstError searched;
  for (const OffsetKeyedFile& keyed : kOffsetKeyedFiles) {
    bool held = false;
    searched.Note(FileExists(env_.fs, work_dir_ + keyed.base, &held));
    base_has_headers_ = base_has_headers_ || held;
  }
  searched.Note(FileExists(env_.fs, old_base, &had_base));
  searched.Note(env_.fs.Find(work_dir_ + "*.NDX", &indexes));
  // The lists keep their order; one that cannot be read would be lost.
  searched.Note(personal_order_.Read(env_.fs, work_dir_ + "PERSONAL.NDX"));
  searched.Note(old_replies_order_.Read(env_.fs, work_dir_ + packet_.OldRepliesConf + ".NDX"));
  if (!searched.ok()) indexes.clear();
  reader_.OpenMsgReader(old_base);
  // The two lists are rebuilt from the conferences, not copied as
  // conferences of their own, in the order they had; the old ones stay until
  // the new ones replace them.
  for (const std::string& found : indexes) {
    if (SameName(found, "PERSONAL.NDX") || SameName(found, packet_.OldRepliesConf + ".NDX")) {
      continue;
    }
    RETURN_IF_ERROR(CopyConference(found));
  }
  // Read whole, or failed already: a failed close loses nothing.
  reader_.CloseMsgReader().IgnoreError();
  // A base that is there but could not be read (a read-only file, a read
  // error) would come out of the repack without its messages.
  if (had_base && reader_.error() != kOk && read_error_ == kOk) read_error_ = reader_.error();

  // The status of the new base: the first failure to create or close one of
  // its files, else the first write that lost records on the way.
  FirstError status;
  status.Note(messages_.created);
  status.Note(personal_.created);
  status.Note(old_replies_.created);
  for (auto [order, list] : {std::pair{&personal_order_, &personal_},
                             std::pair{&old_replies_order_, &old_replies_}}) {
    const std::string records = order->Records();
    if (!records.empty()) status.Note(list->file->Write(records.data(), records.size()));
  }
  status.Note(old_replies_.file->Close());
  status.Note(personal_.file->Close());
  fbuf_->CloseBuf(*messages_.file);
  status.Note(messages_.file->Close());
  status.Note(fbuf_->status());
  status.Note(write_error_.status());
  status.Note(read_error_);
  status.Note(searched.status());
  fbuf_.reset();

  status.Note(EndProgress(env_.console));

  // A new base that is not whole replaces nothing: the old one stays as it
  // was, and the new files go.
  // (What it cannot remove is left under scratch names that the next run
  // clears before it stages a packet.)
  if (!status.ok()) {
    EraseFiles(env_.fs, work_dir_ + "*.IDX").IgnoreError();
    env_.fs.Remove(work_dir_ + "MESSAGES.TMP").IgnoreError();
    return status.status();
  }

  // Each new file is renamed over the old one in one step, so that no moment
  // leaves the base without its message file or an index; a conference that
  // kept no message loses its index.
  for (const std::string& name : new_indexes_) {
    const std::string new_index = work_dir_ + name;
    const std::string index = ChangeExtension(new_index, ".NDX");
    std::int32_t records = 0;
    Status replaced = MeasureNdxRecords(env_.fs, new_index, &records);
    if (replaced == kOk && records == 0) {
      replaced = EraseFiles(env_.fs, index);
      if (replaced == kOk) replaced = EraseFiles(env_.fs, new_index);
    } else if (replaced == kOk) {
      replaced = env_.fs.Replace(new_index, index);
    }
    status.Note(replaced);
  }
  status.Note(env_.fs.Replace(work_dir_ + "MESSAGES.TMP", work_dir_ + "MESSAGES.DAT"));
  // The extended headers and votes of the messages kept, under their new
  // offsets.
  for (const OffsetKeyedFile& keyed : kOffsetKeyedFiles) {
    const std::string file = work_dir_ + keyed.base;
    status.Note(RekeyHeaders(env_.fs, file, "", moves_, work_dir_ + keyed.scratch, file));
  }
  return status.status();
}

Status Repack::CopyConference(const std::string& found) {
  const std::int32_t conf_purge_days = GetConfRule(settings_, ConferenceKey(found)).PurgeDays;
  const std::string old_index = work_dir_ + found;
  const std::string new_index = ChangeExtension(old_index, ".IDX");
  new_indexes_.push_back(ChangeExtension(found, ".IDX"));
  RETURN_IF_ERROR(ShowProgressItem(env_.console, found));

  std::unique_ptr<File> index;
  write_error_.Note(OpenOrStandIn(env_.fs, new_index, OpenMode::kCreate, &index));
  IBuf ibuf(env_.console);

  // An index that cannot be measured would be copied as an empty one.
  std::int32_t records = 0;
  if (const Status measured = MeasureNdxRecords(env_.fs, old_index, &records);
      measured != kOk && read_error_ == kOk) {
    read_error_ = measured;
  }
  ndx_reader_.OpenNdxReader(old_index);
  for (std::int32_t i = 1; i <= records; ++i) {
    std::int32_t block = 0;
    // A record that cannot be read lists no message.
    if (!ndx_reader_.ReadNdx(i, &block)) continue;
    CopyMessage(block, ibuf, *index, conf_purge_days);
  }
  // Read whole, or failed already: a failed close loses nothing.
  ndx_reader_.CloseNdxReader().IgnoreError();
  if (ndx_reader_.error() != kOk && read_error_ == kOk) read_error_ = ndx_reader_.error();
  ibuf.CloseIBuf(*index);
  write_error_.Note(ibuf.status());
  write_error_.Note(index->Close());
  // The old index stays until the new one is renamed over it.
  return kOk;
}

void Repack::CopyMessage(std::int32_t block, IBuf& ibuf, File& index,
                         std::int32_t conf_purge_days) {
  MsgHeader header;
  if (!reader_.ReadBlock(block, &header)) return;  // no such block
  if (!HeaderIsValid(header)) return;
  const std::int32_t count = HeaderBlockCount(header);
  // A message whose text would run past the end of the file is damaged: it
  // is dropped whole rather than carried with blocks that are not its own.
  if (static_cast<std::int64_t>(block) + count - 1 > reader_.block_count()) return;

  const UserMatch match = MatchUser(header, packet_);
  const std::int32_t purge_days = match.to_user     ? personal_purge_days_
                                  : match.from_user ? old_replies_purge_days_
                                                    : conf_purge_days;
  // Taken wide, so that a huge purge limit keeps a message instead of
  // wrapping to a sum below today.
  if (static_cast<std::int64_t>(HeaderDay(header)) + purge_days <= today_) return;

  const NdxRecord record = MakeNdxRecord(next_block_ + 1);
  if (base_has_headers_) moves_.push_back({block, next_block_ + 1});
  ibuf.BufIWrite(index, record);
  if (match.to_user) personal_order_.Kept(block, next_block_ + 1);
  if (match.from_user) old_replies_order_.Kept(block, next_block_ + 1);

  fbuf_->BufWrite(*messages_.file, header);
  Block text;
  for (std::int32_t j = 1; j < count; ++j) {
    // A text block that cannot be read (reported by the reader) is carried
    // as zeros, so that the message keeps the length its header gives.
    (void)reader_.ReadBlock(block + j, &text);
    fbuf_->BufWrite(*messages_.file, text);
  }
  next_block_ += count;
}

}  // namespace

Status RepackMessageBase(Env& env, const std::string& work_dir, const BbsSettings& settings,
                         const PacketInfo& packet) {
  Repack repack(env, work_dir, settings, packet);
  return repack.Run();
}

}  // namespace tarnway
