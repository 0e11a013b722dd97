#include "run/process_archive.h"

#include <chrono>
#include <new>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "archive/archive_kind.h"
#include "archive/archiver_commands.h"
#include "archive/plain_unpack.h"
#include "archive/reader_markers.h"
#include "common/console_prompts.h"
#include "common/dates.h"
#include "common/file_helpers.h"
#include "common/packet_info.h"
#include "common/packet_names.h"
#include "config/arc_config.h"
#include "config/bbs_settings.h"
#include "listings/bulletin_ageing.h"
#include "listings/new_files_listing.h"
#include "msgbase/conference_list.h"
#include "msgbase/control_file.h"
#include "msgbase/imported_packets.h"
#include "msgbase/index_names.h"
#include "msgbase/index_pruning.h"
#include "msgbase/message_import.h"
#include "msgbase/old_replies_conference.h"
#include "msgbase/packet_staging.h"
#include "msgbase/read_marks.h"
#include "msgbase/repack.h"
#include "run/bbs_store.h"
#include "run/failure_line.h"
#include "run/work_directory.h"

namespace tarnway {

namespace {

// What the user is told when a packet could not be disposed of.
constexpr std::string_view kNotImportedAgain =
    "its messages are in the message base, and a later run does not import them again";

class Run {
 public:
  Run(Env& env, std::string archive, std::string work_dir, std::chrono::milliseconds lock_wait)
      : env_(env),
        archive_(std::move(archive)),
        work_dir_(std::move(work_dir)),
        lock_wait_(lock_wait) {}

  Status Process();

 private:
  Status Steps();
  // Takes the work directory for the import: refused (13) unless it is
  // empty but for reader markers or an interrupted import's.
  Status TakeWorkDirectory();
  // The import of a new packet, in the phases of a run: the packet taken
  // (read, its import agreed, the BBS locked), the stored base unpacked over
  // it, the packet merged into the base, the base stored and the packet
  // disposed of.
  Status ImportPacket();
  // False in `*go_on` when the user declines the import.
  Status TakePacket(bool* go_on);
  // True in `*held` when the stored base holds the packet already.
  Status UnpackStoredBase(bool* held);
  // Shows the stored base as it is, for a packet it holds already.
  Status ShowStoredBase();
  // True in `*repacked` when the base was repacked on the way.
  Status MergePacket(bool* repacked);
  Status StoreBase(bool repacked);
  // The run has shown what it shows (the base, or the packet as it is):
  // the run's directory beside the packets goes, and the run file.
  Status EndRun();
  // After a failure: what the run made that the next one needs no more.
  void Abandon();
  // For a packet shown as it is: what interrupted runs of its BBS left
  // beside the packets.
  void RemoveBbsLeftovers();
  bool PacketLiesInWorkDirectory();
  // Takes the lock of the BBS, waiting for another run of it to end.
  Status LockBbs();
  bool RepackIsDue() const;
  // Writes the settings file with the repack date once the repacked base is
  // stored; a failure is reported and the run goes on.
  void RecordRepack();
  // The settings file of the packet's BBS, beside the packet.
  std::string SettingsFile() const { return packet_dir_ + packet_.BbsId + ".SET"; }
  // Deletes or marks the packet. Only the question can fail the run: a
  // packet that cannot be deleted or marked is told, and the run succeeds.
  Status DisposeOfPacket();
  bool PacketIsReadOnly();
  void ErasePacket();

  // Names the step that the diagnostic line of a failure will name.
  void Step(std::string what) { step_ = std::move(what); }
  // `status`, with the words that Process says instead of its meaning
  // (none given: its meaning).
  Status Fail(Status status, std::string cause) {
    cause_ = std::move(cause);
    return status;
  }
  // `status`, for a failure that the run has told in lines of its own.
  Status Told(Status status) {
    told_ = true;
    return status;
  }
  // Unpacks `archive`: when no unpacker takes it, the cause is what a look at
  // the archive finds, and a missing archive is a file not found.
  Status Unpack(const std::string& archive) {
    ArchiverRun run;
    const Status status = UnpackArchive(env_, config_, archive, work_dir_, &run);
    if (status == kOk) return kOk;
    if (run.failed) return Fail(status, ArchiverFailure(run, status, config_file_));
    if (status != kNoUnpacker) return status;
    const ArchiveProbe probe = ProbeArchive(env_, archive);
    return Fail(probe.outcome == ArchiveProbe::Outcome::kMissing ? kFileNotFound : status,
                WhyNoUnpacker(probe));
  }

  Env& env_;
  const std::string archive_;
  const std::string work_dir_;
  const std::chrono::milliseconds lock_wait_;
  std::string step_ = "reading the configuration";
  std::string cause_;   // when set, what the failure line says instead of the status's meaning
  bool told_ = false;   // the failure is told already
  std::string packet_dir_;
  std::unique_ptr<ImportWorkDirectory> work_;
  std::unique_ptr<BbsStore> store_;  // once the BBS is known
  std::int32_t today_ = 0;
  ArcConfig config_;
  std::string config_file_;  // where config_ was read from; "" for the built-in values
  PacketInfo packet_;
  BbsSettings settings_;
  std::string answer_;
  // The reader's marks of the stored base, carried to the base it will see.
  ReadMarks marks_;
  std::vector<ListedConference> stored_conferences_;
  // The packet's fingerprint is taken beside the run while the database is
  // unpacked, of its files as they were unpacked.
  PacketFiles packet_files_;
  std::unique_ptr<SideWork> fingerprinting_;
  std::string fingerprint_;
  ImportedPackets imported_;  // the packets the base holds
};

Status Run::Process() {
  Status status = kOk;
  try {
    status = Steps();
  } catch (const std::bad_alloc&) {
    // The standard library's containers say so by throwing; it is the run's
    // failure like any other.
    status = kNotEnoughMemory;
  }
  if (status != kOk && !told_) {
    env_.console.Diagnostic(cause_.empty() ? FailureLine(step_, status)
                                           : FailureLine(step_, cause_));
  }
  if (status != kOk) Abandon();
  return status;
}

void Run::Abandon() {
  if (store_) store_->Finish();
  if (work_) work_->Abandon();
}

Status Run::EndRun() {
  Step("ending the run");
  if (store_) store_->Finish();
  return work_->End();
}

Status Run::Steps() {
  today_ = DayNumber(TodayDateText(env_.clock));
  config_file_ = LoadArcConfig(env_, config_);
  packet_dir_ = DirectoryOf(archive_);

  if (IsPlainUnpack(config_, archive_)) {
    Step("unpacking " + archive_);
    return Unpack(archive_);
  }

  Step("unpacking the packet " + archive_);
  // A packet that is not there is said so before the work directory is.
  if (ProbeArchive(env_, archive_).outcome == ArchiveProbe::Outcome::kMissing) {
    return Fail(kFileNotFound, "the archive does not exist");
  }
  RETURN_IF_ERROR(TakeWorkDirectory());

  Step("unpacking the packet " + archive_);
  RETURN_IF_ERROR(Unpack(archive_));
  // Only the base says which packets it holds: a list the packet brought
  // along is not the base's. The reader's compress command takes a work
  // directory that holds the list for one that shows the base.
  RETURN_IF_ERROR(EraseFiles(env_.fs, work_dir_ + kImportedPacketsFile));
  // A packet marked as imported by an earlier run is shown as it is.
  bool marked = false;
  RETURN_IF_ERROR(FileExists(env_.fs, work_dir_ + config_.DummyPackFile, &marked));
  if (!marked) return ImportPacket();
  RemoveBbsLeftovers();
  return EndRun();
}

void Run::RemoveBbsLeftovers() {
  // The run that marked the packet may have been stopped before it removed
  // its own directory beside the packets. It goes now, unless another run of
  // the BBS holds the lock (that one, or a later one, removes it then).
  std::string bbs_id;
  if (ReadControlBbsId(env_.fs, work_dir_, &bbs_id) != kOk) return;
  bool locked_before = false;
  if (FileExists(env_.fs, packet_dir_ + bbs_id + kLockExtension, &locked_before) != kOk ||
      !locked_before) {
    return;
  }
  BbsStore store(env_, config_, config_file_, packet_dir_, bbs_id);
  std::string cause;
  // A lock another run holds is that run's to clear up after.
  store.Lock(std::chrono::milliseconds(0), {}, &cause).IgnoreError();
}

Status Run::TakeWorkDirectory() {
  const std::string dir =
      work_dir_.empty() ? env_.environment.CurrentDirectory() + " (the current directory)"
                        : work_dir_;
  Step("checking the work directory " + dir);
  if (PacketLiesInWorkDirectory()) {
    env_.console.Diagnostic(
        "tarnway: the packet " + archive_ +
        " lies in the work directory; give a separate work directory (tarnway PACKET "
        "WORKDIR/), since the database archive would take the packet along");
    return Told(kInvalidData);
  }
  // The import stages, erases and packs what the work directory holds, so
  // it runs only in one that a reader gave fresh (reader markers aside), or
  // that an interrupted import left.
  work_ = std::make_unique<ImportWorkDirectory>(env_, work_dir_,
                                                ReaderMarkers(config_.DatabasePacker));
  std::string foreign;
  const Status status = work_->Begin(&foreign);
  if (status == kInvalidData) {
    env_.console.Diagnostic("tarnway: the work directory " + dir + " is not empty (it holds " +
                            foreign +
                            "); give an empty work directory (tarnway PACKET WORKDIR/), "
                            "since the import would change and pack what it holds");
    return Told(kInvalidData);
  }
  if (status != kOk && !foreign.empty()) {
    return Fail(status, std::string(status.meaning()) + " on " + foreign +
                            ", which an interrupted import left");
  }
  return status;
}

Status Run::ImportPacket() {
  bool go_on = false;
  RETURN_IF_ERROR(TakePacket(&go_on));
  if (!go_on) return EndRun();
  bool held = false;
  RETURN_IF_ERROR(UnpackStoredBase(&held));
  if (held) return ShowStoredBase();
  bool repacked = false;
  RETURN_IF_ERROR(MergePacket(&repacked));
  return StoreBase(repacked);
}

Status Run::TakePacket(bool* go_on) {
  *go_on = false;
  // An archive without the control file is no packet at all.
  Step("importing the packet " + archive_);
  bool has_control_file = false;
  RETURN_IF_ERROR(FileExists(env_.fs, work_dir_ + "CONTROL.DAT", &has_control_file));
  if (!has_control_file) return Fail(kFileNotFound, "not a QWK packet (it holds no CONTROL.DAT)");
  // Opened before CONTROL.DAT is rewritten: the packet as the BBS sent it.
  Step("reading the packet's messages and control file");
  RETURN_IF_ERROR(OpenPacketFiles(env_.fs, work_dir_, &packet_files_));
  fingerprinting_ = env_.runner.StartBeside(
      [this](std::string* fingerprint) { return FingerprintOf(packet_files_, fingerprint); });
  Step("reading " + work_dir_ + "CONTROL.DAT");
  std::string cause;
  if (const Status status =
          ReadControlFile(env_, packet_dir_, work_dir_, packet_, settings_, &cause);
      status != kOk) {
    return Fail(status, cause);
  }
  if (settings_.PromptImport == 'Y') {
    Step("asking whether to import");
    RETURN_IF_ERROR(AskChoice(env_.console, "Import Messages? (Y/N)", "YN", &answer_));
    if (answer_ == "N") return kOk;
  }
  RETURN_IF_ERROR(LockBbs());
  Step("stamping the bulletins");
  RETURN_IF_ERROR(StampNewBulletins(env_, settings_, packet_, work_dir_));
  *go_on = true;
  return kOk;
}

Status Run::UnpackStoredBase(bool* held) {
  *held = false;
  Step("moving the packet's files aside");
  const Status staged =
      StagePacketFiles(env_, work_dir_, packet_, packet_.OldRepliesConf,
                       [this](std::string_view name) { return work_->LeftAlone(name); });
  if (staged == kInvalidData) {
    return Fail(staged, "a file of the packet would lie under the name of the pointer file " +
                            PointerFileName(packet_.BbsId) +
                            ", which the stored base brings along; the packet is not imported");
  }
  RETURN_IF_ERROR(staged);

  const std::string& database_archive = store_->database_archive();
  bool have_base = false;
  RETURN_IF_ERROR(FileExists(env_.fs, database_archive, &have_base));
  if (have_base) {
    Step("unpacking the database archive " + database_archive);
    RETURN_IF_ERROR(Unpack(database_archive));
  }
  Step("reading the packet's messages and control file");
  {
    FirstError fingerprinted;
    fingerprinted.Note(fingerprinting_->Finish(&fingerprint_));
    fingerprinted.Note(ClosePacketFiles(packet_files_));
    RETURN_IF_ERROR(fingerprinted.status());
  }
  Step("reading the list of imported packets");
  RETURN_IF_ERROR(imported_.Read(env_.fs, work_dir_));
  *held = imported_.Holds(fingerprint_);
  return kOk;
}

Status Run::ShowStoredBase() {
  // An earlier run stored this packet in the base and was stopped before it
  // could dispose of it, or could not mark it: the base is shown as it is
  // stored, and the disposal is done now.
  env_.console.Diagnostic("tarnway: the messages of " + archive_ +
                          " are already in the message base; it is shown as stored");
  Step("putting the packet's files away");
  RETURN_IF_ERROR(
      DiscardStagedPacketFiles(env_, work_dir_, packet_, packet_.OldRepliesConf));
  Step("disposing of the packet " + archive_);
  RETURN_IF_ERROR(DisposeOfPacket());
  return EndRun();
}

Status Run::MergePacket(bool* repacked) {
  *repacked = false;
  // A base stored before its indexes took the names readers look for
  // (0001.NDX for conference 1) has them renamed, so that each conference
  // has one index.
  Step("naming the stored indexes");
  RETURN_IF_ERROR(GiveIndexesTheirNames(env_.fs, work_dir_, ".NDX"));
  // The packet's own marks went with its staging: any here are the stored
  // base's.
  Step("reading the read marks of the stored base");
  RETURN_IF_ERROR(marks_.Take(env_, work_dir_));
  // The packet's CONTROL.DAT lies staged; the one here now is the stored
  // base's, which names the conferences the base has indexes for.
  Step("reading the stored conference list");
  RETURN_IF_ERROR(ReadConferenceList(env_, work_dir_ + "CONTROL.DAT", &stored_conferences_));
  // The old-replies conference shares its number with no conference of the
  // base either.
  Step("settling the number of the old-replies conference");
  std::string cause;
  if (const Status status = SettleOldRepliesConference(
          env_, work_dir_, settings_, SettingsFile(), stored_conferences_, packet_, marks_, &cause);
      status != kOk) {
    return Fail(status, cause);
  }

  Step("importing the messages");
  RETURN_IF_ERROR(ImportMessages(env_, work_dir_, settings_, packet_));
  Step("updating the new-files listing");
  RETURN_IF_ERROR(UpdateNewFilesListing(env_, settings_, work_dir_));
  Step("restoring the packet's files");
  RETURN_IF_ERROR(RestorePacketFiles(env_, work_dir_, packet_));
  Step("pruning the conference indexes");
  RETURN_IF_ERROR(PruneConferenceIndexes(env_, settings_, work_dir_));
  Step("ageing the bulletins and the news file");
  RETURN_IF_ERROR(AgeBulletinsAndNews(env_, settings_, packet_, work_dir_));

  if (RepackIsDue()) {
    Step("repacking the message base");
    if (settings_.PromptRepack == 'Y') {
      RETURN_IF_ERROR(AskChoice(env_.console, "Repack Message Base? (Y/N)", "YN", &answer_));
    }
    if (answer_ == "Y" || settings_.PromptRepack == 'N') {
      RETURN_IF_ERROR(RepackMessageBase(env_, work_dir_, settings_, packet_));
      // The date of the repack's end: a run across midnight records the later day.
      settings_.LastRepackDate = TodayDateText(env_.clock);
      *repacked = true;
    }
  }

  // Once the base's indexes are final: a conference the packet no longer
  // lists keeps its place in CONTROL.DAT while the base has its index.
  Step("listing the stored conferences in CONTROL.DAT");
  RETURN_IF_ERROR(
      ListIndexedConferences(env_, work_dir_, stored_conferences_, packet_.OldRepliesConf));
  // The marks follow the areas in the order CONTROL.DAT now lists them.
  Step("carrying the read marks to the new base");
  RETURN_IF_ERROR(marks_.Carry(env_, work_dir_));

  Step("recording the packet in the message base");
  imported_.Add(fingerprint_, TodayDateText(env_.clock));
  return imported_.Write(env_.fs, work_dir_);
}

Status Run::StoreBase(bool repacked) {
  Step("packing the database archive " + store_->database_archive());
  std::string cause;
  if (const Status status = store_->StoreBase(work_dir_, work_.get(), &cause); status != kOk) {
    return Fail(status, cause);
  }
  // Only now is the repack stored: settings written before would claim a
  // repack that a failed or interrupted packing never stored.
  if (repacked) RecordRepack();
  Step("disposing of the packet " + archive_);
  RETURN_IF_ERROR(DisposeOfPacket());
  return EndRun();
}

void Run::RecordRepack() {
  const std::string settings_file = SettingsFile();
  if (const Status status = WriteBbsSettings(env_, settings_, settings_file); status != kOk) {
    env_.console.Diagnostic(FailureLine("writing the settings file " + settings_file, status,
                                        "the next import repacks the message base again"));
  }
}

bool Run::PacketLiesInWorkDirectory() {
  // The directories themselves are compared, not their texts: "" and "./",
  // or a relative and an absolute name, may name the same directory.
  DirectoryId packet_id, work_id;
  if (env_.fs.GetDirectoryId(packet_dir_, &packet_id) != kOk) return false;
  if (env_.fs.GetDirectoryId(work_dir_, &work_id) != kOk) return false;
  return packet_id == work_id;
}

Status Run::LockBbs() {
  Step("locking the message base of " + packet_.BbsId);
  store_ = std::make_unique<BbsStore>(env_, config_, config_file_, packet_dir_, packet_.BbsId);
  bool waited = false;
  std::string cause;
  const Status locked = store_->Lock(
      lock_wait_,
      [&] {
        waited = true;
        Step("waiting for another Tarnway run of " + packet_.BbsId);
        return WriteLine(env_.console,
                         "Waiting for another Tarnway run of " + packet_.BbsId + " to end...");
      },
      &cause);
  if (locked == kLockViolation) {
    return Fail(locked, cause + "; the packet was not imported, open it again later");
  }
  if (locked != kOk) return Fail(locked, cause);
  if (waited) {
    // The run that held the lock may have repacked the base.
    Step("reading the settings file again");
    BbsSettings stored = settings_;
    RETURN_IF_ERROR(ReadBbsSettings(env_, stored, SettingsFile()));
    settings_.LastRepackDay = stored.LastRepackDay;
  }
  return kOk;
}

bool Run::RepackIsDue() const {
  // Taken wide: a huge interval means "not yet", not a sum wrapped below today.
  return std::int64_t{settings_.LastRepackDay} + settings_.RepackIntervalDays <= today_;
}

Status Run::DisposeOfPacket() {
  bool erase = settings_.DeletePacket == 'Y';
  if (settings_.DeletePacket == 'P') {
    RETURN_IF_ERROR(AskChoice(env_.console, "Delete " + archive_ + " ? (Y/N)", "YN", &answer_));
    erase = answer_ == "Y";
  }
  if (erase) {
    ErasePacket();
    return kOk;
  }
  // The packet stays, marked so that a later run shows it without importing
  // it again. A packet that cannot be marked (read-only, an ARJ or LHA
  // packet the zip packer cannot add to, a full disk) is still never
  // imported twice, since the base lists it; the run succeeds and says so.
  if (PacketIsReadOnly()) {
    env_.console.Diagnostic("tarnway: the packet " + archive_ +
                            " is read-only, so it is not marked as imported; " +
                            std::string(kNotImportedAgain));
    return kOk;
  }
  // zip cannot add to an ARJ or LHA archive: such a packet is kept as it
  // is, and the user is told so once.
  if (DefaultPackerIsZip(config_)) {
    const ArchiveKind kind = DetectArchiveKind(env_, archive_);
    if (kind == ArchiveKind::kArj || kind == ArchiveKind::kLha) {
      env_.console.Diagnostic("tarnway: the packet " + archive_ + " is kept unmarked: it is " +
                              (kind == ArchiveKind::kArj ? "an ARJ" : "an LHA") +
                              " archive, which the zip packer cannot mark; " +
                              std::string(kNotImportedAgain));
      return kOk;
    }
  }
  // The packet is marked on a copy, which takes the packet's name once it
  // is whole: a packer that replaces the packet itself leaves no packet for
  // a moment.
  std::string cause;
  if (const Status status =
          store_->MarkPacket(archive_, work_dir_, config_.DummyPackFile, &cause);
      status != kOk) {
    const std::string what = "marking the packet " + archive_ + " as imported";
    env_.console.Diagnostic(cause.empty() ? FailureLine(what, status, kNotImportedAgain)
                                          : FailureLine(what, cause, kNotImportedAgain));
  }
  return kOk;
}

void Run::ErasePacket() {
  // The name as given names one file, however many others differ from it
  // only in letter case.
  if (const Status status = EraseFiles(env_.fs, archive_); status != kOk) {
    env_.console.Diagnostic(
        FailureLine("deleting the packet " + archive_, status, kNotImportedAgain));
  }
}

bool Run::PacketIsReadOnly() {
  // A packer would write into a read-only file when it runs as root.
  std::unique_ptr<File> file;
  const Status status = env_.fs.Open(archive_, OpenMode::kReadWrite, &file);
  if (status == kOk) file->Close().IgnoreError();  // opened to see, nothing written
  return status == kAccessDenied;
}

}  // namespace

std::string WorkDirectoryText(const std::string& argument) {
  if (argument.empty() || argument.back() == '/') return argument;
  return argument + "/";
}

Status ProcessArchive(Env& env, const std::string& archive, const std::string& work_dir,
                      std::chrono::milliseconds lock_wait) {
  return Run(env, archive, WorkDirectoryText(work_dir), lock_wait).Process();
}

}  // namespace tarnway
