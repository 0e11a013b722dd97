#include "run/process_archive.h"

#include <string>

#include "archive/archiver.h"
#include "common/dates.h"
#include "common/file_helpers.h"
#include "config/arc_config.h"
#include "config/bbs_settings.h"
#include "listings/bulletin_ageing.h"
#include "listings/new_files_listing.h"
#include "msgbase/control_file.h"
#include "msgbase/index_pruning.h"
#include "msgbase/message_import.h"
#include "msgbase/packet_info.h"
#include "msgbase/packet_staging.h"
#include "msgbase/repack.h"
#include "run/console_prompts.h"

namespace tarnway {

namespace {

// The extension of the archive that is packed beside the database archive
// and takes its name only once it is complete.
constexpr const char* kPendingSuffix = ".NEW";

const char* StatusMeaning(Status status) {
  switch (status) {
    case kNoUnpacker: return "no archiver for this kind of archive, or the packer was not found";
    case -2: return "the zip unpacker was not found";
    case -3: return "the ARJ unpacker was not found";
    case -4: return "the LHA unpacker was not found";
    case kArchiverFailed: return "the archiver ran and failed";
    case kFileNotFound: return "file not found";
    case kPathNotFound: return "path not found";
    case kTooManyOpenFiles: return "too many open files";
    case kAccessDenied: return "access denied";
    case kNotEnoughMemory: return "not enough memory";
    case kInvalidFormat: return "not a program";
    case kInvalidData: return "invalid data";
    case kDiskReadError: return "disk read error";
    case kDiskWriteError: return "disk write error";
    default: return "error";
  }
}

class Run {
 public:
  Run(Env& env, std::string archive, std::string work_dir)
      : env_(env), archive_(std::move(archive)), work_dir_(std::move(work_dir)) {}

  Status Process();

 private:
  // Ends the run with `status`, saying on standard error which step failed.
  Status Fail(Status status, const std::string& step) {
    env_.console.Diagnostic("tarnway: " + step + " failed: " + StatusMeaning(status) +
                            " (status " + std::to_string(status) + ")");
    return status;
  }

  bool IsPlainUnpack() const;
  bool PacketDirIsWorkDir();
  Status ImportPacket();
  bool RepackIsDue() const;
  Status ReplaceDatabaseArchive(const std::string& database_archive);
  void DisposeOfPacket();

  Env& env_;
  const std::string archive_;
  const std::string work_dir_;
  std::string packet_dir_;
  std::int32_t today_ = 0;
  ArcConfig config_;
  PacketInfo packet_;
  BbsSettings settings_;
  std::string answer_;
};

bool Run::IsPlainUnpack() const {
  return archive_.find(".REP") != std::string::npos ||
         archive_.find(config_.DatabaseExt) != std::string::npos;
}

bool Run::PacketDirIsWorkDir() {
  DirectoryId packet_id, work_id;
  if (env_.fs.GetDirectoryId(packet_dir_, &packet_id) != kOk) return false;
  if (env_.fs.GetDirectoryId(work_dir_, &work_id) != kOk) return false;
  return packet_id == work_id;
}

bool Run::RepackIsDue() const {
  // The sum wraps as the signed 32-bit arithmetic the settings are kept in.
  const auto due = static_cast<std::int32_t>(static_cast<std::uint32_t>(settings_.LastRepackDay) +
                                             static_cast<std::uint32_t>(settings_.RepackIntervalDays));
  return due <= today_;
}

Status Run::Process() {
  today_ = DayNumber(TodayDateText(env_.clock));
  ReadArcConfig(env_, config_, ChangeExtension(env_.environment.ExecutablePath(), ".CFG"));
  packet_dir_ = DirectoryOf(archive_);

  if (IsPlainUnpack()) {
    const Status status = UnpackArchive(env_, config_, archive_, work_dir_);
    return status == kOk ? kOk : Fail(status, "unpacking " + archive_);
  }
  if (PacketDirIsWorkDir()) {
    env_.console.Diagnostic(
        "tarnway: the packet lies in the work directory; give a separate work directory "
        "(tarnway PACKET WORKDIR/) so that the database archive holds only the database");
    return kInvalidData;
  }
  if (const Status status = UnpackArchive(env_, config_, archive_, work_dir_); status != kOk) {
    return Fail(status, "unpacking the packet " + archive_);
  }
  if (FileExists(env_.fs, work_dir_ + config_.DummyPackFile)) return kOk;
  return ImportPacket();
}

Status Run::ImportPacket() {
  if (const Status status = ReadControlFile(env_, packet_dir_, work_dir_, packet_, settings_);
      status != kOk) {
    return Fail(status, "reading CONTROL.DAT");
  }
  if (settings_.PromptImport == 'Y') {
    answer_ = AskChoice(env_.console, "Import Messages? (Y/N)", "YN");
    if (answer_ == "N") return kOk;
  }
  StampNewBulletins(env_, settings_, packet_, work_dir_);
  StagePacketFiles(env_, work_dir_, packet_);

  const std::string database_archive = packet_dir_ + packet_.BbsId + config_.DatabaseExt;
  if (FileExists(env_.fs, database_archive)) {
    if (const Status status = UnpackArchive(env_, config_, database_archive, work_dir_);
        status != kOk) {
      return Fail(status, "unpacking the database archive " + database_archive);
    }
  }
  if (const Status status = ImportMessages(env_, work_dir_, settings_, packet_); status != kOk) {
    return Fail(status, "importing the messages");
  }
  UpdateNewFilesListing(env_, settings_, work_dir_);
  RestorePacketFiles(env_, work_dir_, packet_);
  PruneConferenceIndexes(env_, settings_, work_dir_);
  AgeBulletinsAndNews(env_, settings_, packet_, work_dir_);

  if (RepackIsDue()) {
    if (settings_.PromptRepack == 'Y') {
      answer_ = AskChoice(env_.console, "Repack Message Base? (Y/N)", "YN");
    }
    if (answer_ == "Y" || settings_.PromptRepack == 'N') {
      if (const Status status = RepackMessageBase(env_, work_dir_, settings_, packet_);
          status != kOk) {
        return Fail(status, "repacking the message base");
      }
      settings_.LastRepackDate = TodayDateText(env_.clock);
      WriteBbsSettings(env_, settings_, packet_dir_ + packet_.BbsId + ".SET");
    }
  }

  if (const Status status = ReplaceDatabaseArchive(database_archive); status != kOk) {
    return Fail(status, "packing the database archive " + database_archive);
  }
  DisposeOfPacket();
  return kOk;
}

Status Run::ReplaceDatabaseArchive(const std::string& database_archive) {
  // The new archive is packed under a name of its own and renamed over the
  // old one in one step, so the database archive's name always holds a whole
  // archive. The pending name must not exist when the packer starts: zip
  // would add to it.
  const std::string pending = database_archive + kPendingSuffix;
  EraseFiles(env_.fs, pending);
  if (FileExists(env_.fs, pending)) return kAccessDenied;
  if (const Status status = PackDatabase(env_, config_, pending, work_dir_); status != kOk) {
    EraseFiles(env_.fs, pending);
    return status;
  }
  if (!FileExists(env_.fs, pending)) {
    env_.console.Diagnostic("tarnway: the database packer wrote no archive");
    return kArchiverFailed;
  }
  if (const Status status = env_.fs.Replace(pending, database_archive); status != kOk) {
    EraseFiles(env_.fs, pending);
    return status;
  }
  return kOk;
}

void Run::DisposeOfPacket() {
  if (settings_.DeletePacket == 'Y') {
    EraseFiles(env_.fs, archive_);
    return;
  }
  if (settings_.DeletePacket == 'P') {
    answer_ = AskChoice(env_.console, "Delete " + archive_ + " ? (Y/N)", "YN");
    if (answer_ == "Y") {
      EraseFiles(env_.fs, archive_);
      return;
    }
  }
  const std::string dummy = work_dir_ + config_.DummyPackFile;
  CreateDummyFile(env_.fs, dummy);
  (void)AddDummyToPacket(env_, config_, archive_, work_dir_);
  EraseFiles(env_.fs, dummy);
}

}  // namespace

Status ProcessArchive(Env& env, const std::string& archive, const std::string& work_dir) {
  return Run(env, archive, work_dir).Process();
}

}  // namespace tarnway
