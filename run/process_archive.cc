#include "run/process_archive.h"

#include <chrono>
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
#include "common/run_stop.h"
#include "config/arc_config.h"
#include "config/bbs_settings.h"
#include "listings/bulletin_ageing.h"
#include "listings/new_files_listing.h"
#include "msgbase/conference_list.h"
#include "msgbase/control_file.h"
#include "msgbase/imported_packets.h"
#include "msgbase/index_pruning.h"
#include "msgbase/message_import.h"
#include "msgbase/packet_staging.h"
#include "msgbase/read_marks.h"
#include "msgbase/repack.h"
#include "run/bbs_store.h"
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
  Status ImportPacket();
  bool PacketLiesInWorkDirectory();
  // Takes the lock of the BBS, waiting for another run of it to end.
  Status LockBbs();
  bool RepackIsDue() const;
  // Writes the settings file with the repack date once the repacked base is
  // stored; a failure is reported and the run goes on.
  void RecordRepack();
  // The import has shown the base: the run's directory beside the packets
  // goes, and the run file.
  Status EndImport();
  // After a failure: what the run made that the next one needs no more.
  void Abandon();
  void DisposeOfPacket();
  bool PacketIsReadOnly();
  void ErasePacket();

  // Names the step that the diagnostic line of a failure will name.
  void Step(std::string what) { step_ = std::move(what); }
  // Ends the run with `status`, saying on standard error which step failed
  // and why.
  Status Fail(Status status, const std::string& cause) {
    env_.console.Diagnostic("tarnway: " + step_ + " failed: " + cause + " (status " +
                            std::to_string(status.code()) + ")");
    return status;
  }
  Status Fail(Status status) { return Fail(status, std::string(status.meaning())); }
  // As Fail, for unpacking `archive`: when no unpacker takes it, the cause
  // is what a look at the archive finds.
  Status FailUnpack(Status status, const std::string& archive) {
    if (status != kNoUnpacker) return Fail(status);
    return Fail(status, WhyNoUnpacker(ProbeArchive(env_, archive)));
  }

  Env& env_;
  const std::string archive_;
  const std::string work_dir_;
  const std::chrono::milliseconds lock_wait_;
  std::string step_ = "reading the configuration";
  std::string packet_dir_;
  std::unique_ptr<ImportWorkDirectory> work_;
  std::unique_ptr<BbsStore> store_;
  std::int32_t today_ = 0;
  ArcConfig config_;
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
  } catch (const RunStop& stop) {
    if (stop.exit_code != 0) {
      env_.console.Diagnostic("tarnway: " + step_ + " stopped the run (exit code " +
                              std::to_string(stop.exit_code) + ")");
    }
    Abandon();
    throw;
  }
  if (status != kOk) Abandon();
  return status;
}

void Run::Abandon() {
  if (store_) store_->Finish();
  if (work_) work_->Abandon();
}

Status Run::Steps() {
  today_ = DayNumber(TodayDateText(env_.clock));
  LoadArcConfig(env_, config_);
  packet_dir_ = DirectoryOf(archive_);

  if (IsPlainUnpack(config_, archive_)) {
    Step("unpacking " + archive_);
    const Status status = UnpackArchive(env_, config_, archive_, work_dir_);
    return status == kOk ? kOk : FailUnpack(status, archive_);
  }

  Step("checking the work directory");
  if (const Status status = TakeWorkDirectory(); status != kOk) return status;

  Step("unpacking the packet " + archive_);
  if (const Status status = UnpackArchive(env_, config_, archive_, work_dir_); status != kOk) {
    return FailUnpack(status, archive_);
  }
  // Only the base says which packets it holds: a list the packet brought
  // along is not the base's. The reader's compress command takes a work
  // directory that holds the list for one that shows the base.
  if (const Status status = EraseFiles(env_.fs, work_dir_ + kImportedPacketsFile);
      status != kOk) {
    return Fail(status);
  }
  // A packet marked as imported by an earlier run is shown as it is.
  if (FileExists(env_.fs, work_dir_ + config_.DummyPackFile)) {
    Step("ending the run");
    const Status ended = work_->End();
    return ended == kOk ? kOk : Fail(ended);
  }
  return ImportPacket();
}

Status Run::TakeWorkDirectory() {
  if (PacketLiesInWorkDirectory()) {
    env_.console.Diagnostic(
        "tarnway: the packet " + archive_ +
        " lies in the work directory; give a separate work directory (tarnway PACKET "
        "WORKDIR/), since the database archive would take the packet along");
    return kInvalidData;
  }
  // The import stages, erases and packs what the work directory holds, so
  // it runs only in one that a reader gave fresh (reader markers aside), or
  // that an interrupted import left.
  work_ = std::make_unique<ImportWorkDirectory>(env_, work_dir_,
                                                ReaderMarkers(config_.DatabasePacker));
  std::string foreign;
  const Status status = work_->Begin(&foreign);
  if (status == kInvalidData) {
    const std::string dir =
        work_dir_.empty() ? env_.environment.CurrentDirectory() + " (the current directory)"
                          : work_dir_;
    env_.console.Diagnostic("tarnway: the work directory " + dir + " is not empty (it holds " +
                            foreign +
                            "); give an empty work directory (tarnway PACKET WORKDIR/), "
                            "since the import would change and pack what it holds");
    return kInvalidData;
  }
  if (status != kOk) {
    return Fail(status, std::string(status.meaning()) +
                            (foreign.empty() ? "" : " on " + foreign + ", left by an interrupted import"));
  }
  return kOk;
}

Status Run::ImportPacket() {
  // Opened before CONTROL.DAT is rewritten: the packet as the BBS sent it.
  Step("reading the packet's messages and control file");
  if (const Status status = OpenPacketFiles(env_.fs, work_dir_, &packet_files_); status != kOk) {
    return Fail(status);
  }
  fingerprinting_ = env_.runner.StartBeside(
      [this](std::string* fingerprint) { return FingerprintOf(packet_files_, fingerprint); });
  Step("reading " + work_dir_ + "CONTROL.DAT");
  if (const Status status = ReadControlFile(env_, packet_dir_, work_dir_, packet_, settings_);
      status != kOk) {
    return Fail(status);
  }
  if (settings_.PromptImport == 'Y') {
    Step("asking whether to import");
    answer_ = AskChoice(env_.console, "Import Messages? (Y/N)", "YN");
    if (answer_ == "N") {
      Step("ending the run");
      const Status ended = work_->End();
      return ended == kOk ? kOk : Fail(ended);
    }
  }
  if (const Status status = LockBbs(); status != kOk) return status;

  Step("stamping the bulletins");
  StampNewBulletins(env_, settings_, packet_, work_dir_);
  Step("moving the packet's files aside");
  if (const Status status =
          StagePacketFiles(env_, work_dir_, packet_, settings_.OldRepliesConf,
                           [this](std::string_view name) { return work_->LeftAlone(name); });
      status != kOk) {
    return Fail(status);
  }

  const std::string& database_archive = store_->database_archive();
  if (FileExists(env_.fs, database_archive)) {
    Step("unpacking the database archive " + database_archive);
    if (const Status status = UnpackArchive(env_, config_, database_archive, work_dir_);
        status != kOk) {
      return FailUnpack(status, database_archive);
    }
  }
  Step("reading the packet's messages and control file");
  {
    Status status = fingerprinting_->Finish(&fingerprint_);
    if (const Status closed = ClosePacketFiles(packet_files_); status == kOk) status = closed;
    if (status != kOk) return Fail(status);
  }
  Step("reading the list of imported packets");
  if (const Status status = imported_.Read(env_.fs, work_dir_); status != kOk) {
    return Fail(status);
  }
  if (imported_.Holds(fingerprint_)) {
    // An earlier run stored this packet in the base and was stopped before
    // it could dispose of it, or could not mark it: the base is shown as it
    // is stored, and the disposal is done now.
    env_.console.Diagnostic("tarnway: the messages of " + archive_ +
                            " are already in the message base; it is shown as stored");
    Step("putting the packet's files away");
    if (const Status status = DiscardStagedPacketFiles(env_, work_dir_, packet_,
                                                       settings_.OldRepliesConf);
        status != kOk) {
      return Fail(status);
    }
    Step("disposing of the packet " + archive_);
    DisposeOfPacket();
    return EndImport();
  }
  // The packet's own marks went with its staging: any here are the stored
  // base's.
  Step("reading the read marks of the stored base");
  if (const Status status = marks_.Take(env_, work_dir_); status != kOk) return Fail(status);
  // The packet's CONTROL.DAT lies staged; the one here now is the stored
  // base's, which names the conferences the base has indexes for.
  Step("reading the stored conference list");
  if (const Status status =
          ReadConferenceList(env_, work_dir_ + "CONTROL.DAT", &stored_conferences_);
      status != kOk) {
    return Fail(status);
  }

  Step("importing the messages");
  if (const Status status = ImportMessages(env_, work_dir_, settings_, packet_); status != kOk) {
    return Fail(status);
  }
  Step("updating the new-files listing");
  UpdateNewFilesListing(env_, settings_, work_dir_);
  Step("restoring the packet's files");
  if (const Status status = RestorePacketFiles(env_, work_dir_, packet_); status != kOk) {
    return Fail(status);
  }
  Step("pruning the conference indexes");
  PruneConferenceIndexes(env_, settings_, work_dir_);
  Step("ageing the bulletins and the news file");
  AgeBulletinsAndNews(env_, settings_, packet_, work_dir_);

  bool repacked = false;
  if (RepackIsDue()) {
    Step("repacking the message base");
    if (settings_.PromptRepack == 'Y') {
      answer_ = AskChoice(env_.console, "Repack Message Base? (Y/N)", "YN");
    }
    if (answer_ == "Y" || settings_.PromptRepack == 'N') {
      if (const Status status = RepackMessageBase(env_, work_dir_, settings_, packet_);
          status != kOk) {
        return Fail(status);
      }
      // The date of the repack's end: a run across midnight records the later day.
      settings_.LastRepackDate = TodayDateText(env_.clock);
      repacked = true;
    }
  }

  // Once the base's indexes are final: a conference the packet no longer
  // lists keeps its place in CONTROL.DAT while the base has its index.
  Step("listing the stored conferences in CONTROL.DAT");
  if (const Status status = ListIndexedConferences(env_, work_dir_, stored_conferences_);
      status != kOk) {
    return Fail(status);
  }
  // The marks follow the areas in the order CONTROL.DAT now lists them.
  Step("carrying the read marks to the new base");
  if (const Status status = marks_.Carry(env_, work_dir_); status != kOk) return Fail(status);

  Step("recording the packet in the message base");
  imported_.Add(fingerprint_, TodayDateText(env_.clock));
  if (const Status status = imported_.Write(env_.fs, work_dir_); status != kOk) {
    return Fail(status);
  }
  Step("packing the database archive " + database_archive);
  if (const Status status = store_->StoreBase(work_dir_, work_.get()); status != kOk) {
    return Fail(status);
  }
  // Only now is the repack stored: settings written before would claim a
  // repack that a failed or interrupted packing never stored.
  if (repacked) RecordRepack();
  Step("disposing of the packet " + archive_);
  DisposeOfPacket();
  return EndImport();
}

Status Run::EndImport() {
  Step("ending the run");
  store_->Finish();
  const Status status = work_->End();
  return status == kOk ? kOk : Fail(status);
}

void Run::RecordRepack() {
  const std::string settings_file = packet_dir_ + packet_.BbsId + ".SET";
  if (const Status status = WriteBbsSettings(env_, settings_, settings_file); status != kOk) {
    env_.console.Diagnostic("tarnway: writing the settings file " + settings_file +
                            " failed: " + std::string(status.meaning()) + " (status " +
                            std::to_string(status.code()) +
                            "); the next import repacks the message base again");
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
  Step("waiting for another Tarnway run of " + packet_.BbsId);
  store_ = std::make_unique<BbsStore>(env_, config_, packet_dir_, packet_.BbsId);
  bool waited = false;
  std::string cause;
  const Status locked = store_->Lock(
      lock_wait_,
      [&] {
        WriteLine(env_.console,
                  "Waiting for another Tarnway run of " + packet_.BbsId + " to end...");
        waited = true;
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
    if (const Status status = ReadBbsSettings(env_, stored, packet_dir_ + packet_.BbsId + ".SET");
        status != kOk) {
      return Fail(status);
    }
    settings_.LastRepackDay = stored.LastRepackDay;
  }
  return kOk;
}

bool Run::RepackIsDue() const {
  // The sum wraps as the signed 32-bit arithmetic the settings are kept in.
  const auto due = static_cast<std::int32_t>(static_cast<std::uint32_t>(settings_.LastRepackDay) +
                                             static_cast<std::uint32_t>(settings_.RepackIntervalDays));
  return due <= today_;
}

void Run::DisposeOfPacket() {
  bool erase = settings_.DeletePacket == 'Y';
  if (settings_.DeletePacket == 'P') {
    answer_ = AskChoice(env_.console, "Delete " + archive_ + " ? (Y/N)", "YN");
    erase = answer_ == "Y";
  }
  if (erase) {
    ErasePacket();
    return;
  }
  // The packet stays, marked so that a later run shows it without importing
  // it again. A packet that cannot be marked (read-only, an ARJ or LHA
  // packet the zip packer cannot add to, a full disk) is still never
  // imported twice, since the base lists it; the run succeeds and says so.
  if (PacketIsReadOnly()) {
    env_.console.Diagnostic("tarnway: the packet " + archive_ +
                            " is read-only, so it is not marked as imported; " +
                            std::string(kNotImportedAgain));
    return;
  }
  // The packet is marked on a copy, which takes the packet's name once it
  // is whole: a packer replacing the packet itself leaves no packet for a
  // moment.
  if (const Status status = store_->MarkPacket(archive_, work_dir_, config_.DummyPackFile);
      status != kOk) {
    env_.console.Diagnostic("tarnway: marking the packet " + archive_ + " as imported failed: " +
                            std::string(status.meaning()) + " (status " + std::to_string(status.code()) +
                            "); " + std::string(kNotImportedAgain));
  }
}

void Run::ErasePacket() {
  // The name as given names one file, however many others differ from it
  // only in letter case.
  if (const Status status = EraseFiles(env_.fs, archive_); status != kOk) {
    env_.console.Diagnostic("tarnway: the packet " + archive_ + " could not be deleted: " +
                            std::string(status.meaning()) + " (status " + std::to_string(status.code()) +
                            "); " + std::string(kNotImportedAgain));
  }
}

bool Run::PacketIsReadOnly() {
  // A packer would write into a read-only file when it runs as root.
  std::unique_ptr<File> file;
  const Status status = env_.fs.Open(archive_, OpenMode::kReadWrite, &file);
  if (status == kOk) file->Close().IgnoreError();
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
