#include "run/bbs_store.h"

#include <utility>
#include <vector>

#include "archive/archive_kind.h"
#include "archive/archiver_commands.h"
#include "archive/packed_archive_check.h"
#include "common/durable_replace.h"
#include "common/file_helpers.h"
#include "config/bbs_settings.h"
#include "platform/wildcard.h"
#include "run/work_directory.h"

namespace tarnway {

namespace {

// The pending names of earlier versions of the tool, beside the packets.
constexpr std::string_view kOldPendingArchiveSuffix = ".NEW";

// `name` is `stem` + "." + a process number + `suffix`, or, when `older`
// is true, the name an older version gave without one, `stem` + `suffix`.
bool IsPendingName(std::string_view name, std::string_view stem, std::string_view suffix,
                   bool older) {
  if (name.size() < stem.size() + suffix.size() ||
      !SameName(name.substr(0, stem.size()), stem) ||
      !SameName(name.substr(name.size() - suffix.size()), suffix)) {
    return false;
  }
  std::string_view middle = name.substr(stem.size(), name.size() - stem.size() - suffix.size());
  if (middle.empty()) return older;
  if (!middle.starts_with('.') || middle.size() == 1) return false;
  middle.remove_prefix(1);
  for (const char c : middle) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

}  // namespace

BbsStore::BbsStore(Env& env, const ArcConfig& config, std::string config_file,
                   std::string packet_dir, std::string bbs_id)
    : env_(env),
      config_(config),
      config_file_(std::move(config_file)),
      packet_dir_(std::move(packet_dir)),
      bbs_id_(std::move(bbs_id)),
      database_archive_(packet_dir_ + bbs_id_ + config_.DatabaseExt) {}

Status BbsStore::Lock(std::chrono::milliseconds wait, const std::function<Status()>& waiting,
                      std::string* cause) {
  // The waits are counted rather than timed, so that a clock that a test
  // stops cannot make the wait endless.
  constexpr std::chrono::milliseconds kPause(50);
  const std::string name = packet_dir_ + bbs_id_ + kLockExtension;
  bool waited = false;
  for (std::chrono::milliseconds left = wait;; left -= kPause) {
    if (const Status status = env_.fs.TryLock(name, &lock_); status != kOk) {
      *cause = "cannot create the lock file " + name + ": " + std::string(status.meaning());
      return status;
    }
    if (lock_) break;
    if (left.count() <= 0) {
      const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(wait).count();
      *cause = "it still held the lock file " + name + " after " + std::to_string(seconds) +
               " seconds";
      return kLockViolation;
    }
    if (!waited && waiting) RETURN_IF_ERROR(waiting());
    waited = true;
    env_.clock.Pause(static_cast<int>(kPause.count()));
  }
  RemoveLeftovers();
  return kOk;
}

void BbsStore::RemoveLeftovers() {
  // Pending names are written only under the lock, so with the lock held
  // every one of them is an interrupted run's.
  std::vector<DirectoryEntry> entries;
  if (env_.fs.ListDirectory(packet_dir_, &entries) != kOk) return;
  const std::string archive_stem = bbs_id_ + config_.DatabaseExt;
  // Without a process number, A.977.$ST of a BBS A.977 would be the BBS A's
  // name of process 977; older versions named a dotted id's file by its
  // first part, never so. Run directories always carry the number.
  const bool older_settings = bbs_id_.find('.') == std::string::npos;
  for (const DirectoryEntry& entry : entries) {
    if (entry.directory && IsPendingName(entry.name, bbs_id_, kRunDirectoryExtension, false)) {
      // What cannot go now stays for the next run that holds the lock.
      RemoveTree(env_.fs, packet_dir_ + entry.name + "/").IgnoreError();
    } else if (entry.ordinary &&
               (IsPendingName(entry.name, archive_stem, kOldPendingArchiveSuffix, true) ||
                IsPendingName(entry.name, bbs_id_, kSettingsTempExtension, older_settings))) {
      env_.fs.Remove(packet_dir_ + entry.name).IgnoreError();  // as above
    }
  }
}

Status BbsStore::RunDirectory(std::string* dir) {
  if (run_dir_.empty()) {
    const std::string made = packet_dir_ + bbs_id_ + "." +
                             std::to_string(env_.environment.ProcessId()) +
                             kRunDirectoryExtension + "/";
    RETURN_IF_ERROR(env_.fs.MakeDirectory(made));
    run_dir_ = made;
  }
  *dir = run_dir_;
  return kOk;
}

void BbsStore::Finish() {
  if (run_dir_.empty()) return;
  // What cannot go now the next run of the BBS removes, once it holds the
  // lock.
  RemoveTree(env_.fs, run_dir_).IgnoreError();
  run_dir_.clear();
}

bool BbsStore::IsWhole(const std::string& archive) {
  switch (CheckPackedArchive(env_.fs, archive)) {
    case PackedArchive::kWhole: return true;
    case PackedArchive::kDamaged: return false;
    case PackedArchive::kNotZip: break;
  }
  const ArchiveKind kind = DetectArchiveKind(env_, archive);
  return kind == ArchiveKind::kArj || kind == ArchiveKind::kLha;
}

Status BbsStore::StoreBase(const std::string& work_dir, ImportWorkDirectory* work,
                           std::string* cause) {
  std::string dir;
  RETURN_IF_ERROR(RunDirectory(&dir));
  const std::string pending = dir + bbs_id_ + config_.DatabaseExt;
  if (work != nullptr) {
    RETURN_IF_ERROR(work->BeginPacking());
  }
  // The packer is handed the name followed by one blank, as the command
  // line has always been built.
  ArchiverRun packer;
  Status status = PackDatabase(env_, config_, pending + " ", work_dir, &packer);
  if (packer.failed) *cause = ArchiverFailure(packer, status, config_file_);
  if (work != nullptr) {
    if (const Status ended = work->EndPacking(); status == kOk) status = ended;
  }
  if (status != kOk) return status;
  bool packed = false;
  RETURN_IF_ERROR(FileExists(env_.fs, pending, &packed));
  if (!packed) {
    *cause = "the database packer " + packer.program + " wrote no archive";
    return kArchiverFailed;
  }
  // The disk writes the new archive out while it is read back.
  std::unique_ptr<File> archive;
  if (const Status opened = env_.fs.Open(pending, OpenMode::kRead, &archive); opened != kOk) {
    return opened;
  }
  archive->StartWriteOut();
  // zip can lose a write on a full disk and still end with exit code 0; an
  // archive that is not whole, or that no unpacker would take, must not
  // replace the stored one.
  if (!IsWhole(pending)) {
    *cause = "the database packer " + packer.program +
             " wrote a damaged archive (a write lost on a full disk?)";
    return kArchiverFailed;
  }
  // On the disk before it takes the stored name, and the name on the disk
  // before the packet is disposed of: a power loss must leave the old base
  // or the new one, never a part of it, and never the packet gone while the
  // base does not hold it.
  return ReplaceDurably(env_.fs, std::move(archive), pending, database_archive_);
}

Status BbsStore::MarkPacket(const std::string& packet, const std::string& work_dir,
                            const std::string& dummy_file, std::string* cause) {
  std::string dir;
  RETURN_IF_ERROR(RunDirectory(&dir));
  const std::string copy = dir + BaseName(packet);
  Status status = kOk;
  {
    std::unique_ptr<File> from, to;
    status = env_.fs.Open(packet, OpenMode::kRead, &from);
    if (status == kOk) status = env_.fs.Open(copy, OpenMode::kCreate, &to);
    if (status == kOk) {
      status = CopyFileData(*from, *to);
      from.reset();
      to.reset();
    }
    CloseInto(from, &status);
    CloseInto(to, &status);
  }
  const std::string dummy = work_dir + dummy_file;
  if (status == kOk) status = CreateDummyFile(env_.fs, dummy);
  ArchiverRun packer;
  if (status == kOk) {
    status = AddDummyToPacket(env_, config_, copy, work_dir, &packer);
    if (packer.failed) *cause = ArchiverFailure(packer, status, config_file_);
  }
  if (const Status erased = EraseFiles(env_.fs, dummy); status == kOk) status = erased;
  if (status == kOk && !IsWhole(copy)) {
    *cause = "the packer that marks packets " + packer.program + " wrote a damaged archive";
    status = kArchiverFailed;
  }
  if (status == kOk) status = ReplaceDurably(env_.fs, copy, packet);
  return status;
}

}  // namespace tarnway
