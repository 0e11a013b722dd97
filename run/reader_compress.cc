#include "run/reader_compress.h"

#include "archive/archiver_commands.h"
#include "archive/program_path.h"
#include "common/file_helpers.h"
#include "common/packet_names.h"
#include "config/arc_config.h"
#include "msgbase/control_file.h"
#include "msgbase/imported_packets.h"
#include "msgbase/read_marks.h"
#include "platform/wildcard.h"
#include "run/bbs_store.h"
#include "run/failure_line.h"
#include "run/process_archive.h"

namespace tarnway {

namespace {

// Where the reader runs the command: its work directory.
const std::string kReaderWorkDir;

// The stored base that the marks file `files` (one name) was written for,
// by the packet directory and BBS id; false when the files added are not
// read marks of a stored base.
bool MarksOfStoredBase(Env& env, const ArcConfig& config, const std::string& archive,
                       const std::vector<std::string>& files, std::string* bbs_id) {
  bool there = false;
  if (files.size() != 1 || !IsSafePacketFileName(files[0]) || MarksFormatOf(files[0]) == nullptr ||
      FileExists(env.fs, kReaderWorkDir + files[0], &there) != kOk || !there) {
    return false;
  }
  // The stored base opened itself.
  const std::string name = BaseName(archive);
  const std::string& extension = config.DatabaseExt;
  if (!extension.empty() && name.size() > extension.size() &&
      SameName(name.substr(name.size() - extension.size()), extension)) {
    *bbs_id = name.substr(0, name.size() - extension.size());
    return IsSafeBbsId(*bbs_id);
  }
  // A packet whose import showed the base: the base's list of imported
  // packets is there, which an import erases from whatever a packet brings.
  bool shows_base = false;
  return FileExists(env.fs, kReaderWorkDir + kImportedPacketsFile, &shows_base) == kOk &&
         shows_base && ReadControlBbsId(env.fs, kReaderWorkDir, bbs_id) == kOk;
}

// Runs COMMAND (a program and its options, split at blanks) with the
// archive and the files after them; the exit code a shell would give.
int PassThrough(Env& env, const std::string& command, const std::string& archive,
                const std::vector<std::string>& files) {
  std::vector<std::string> args;
  for (std::size_t at = 0; at < command.size();) {
    const std::size_t end = std::min(command.find(' ', at), command.size());
    if (end > at) args.push_back(command.substr(at, end - at));
    at = end + 1;
  }
  if (args.empty()) {
    env.console.Diagnostic("tarnway: --compress names no command");
    return 2;
  }
  std::string program;
  if (const Status found = FindProgramOnPath(env, args.front(), &program); found != kOk) {
    env.console.Diagnostic("tarnway: " + args.front() + ": " +
                           (found == kFileNotFound ? "command not found" : "permission denied"));
    return found == kFileNotFound ? 127 : 126;
  }
  args.erase(args.begin());
  args.push_back(archive);
  args.insert(args.end(), files.begin(), files.end());
  const ProgramResult result = env.runner.Run(program, args);
  if (result.start_status != kOk) {
    env.console.Diagnostic("tarnway: " + program + " could not be started: " +
                           std::string(result.start_status.meaning()));
    return 126;
  }
  return result.signal != 0 ? 128 + result.signal : result.exit_code;
}

class MarksStore {
 public:
  MarksStore(Env& env, const ArcConfig& config, const std::string& config_file,
             const std::string& packet_dir, const std::string& bbs_id, std::string marks)
      : env_(env), store_(env, config, config_file, packet_dir, bbs_id), config_(config),
        config_file_(config_file), marks_(std::move(marks)) {}

  int Run() {
    const std::string& base = store_.database_archive();
    bool stored = false;
    step_ = "storing the read marks " + marks_ + " in " + base;
    if (const Status status = FileExists(env_.fs, base, &stored); status != kOk) {
      return Fail(status, std::string(status.meaning()));
    }
    if (!stored) {
      env_.console.Diagnostic("tarnway: there is no stored message base " + base +
                              ", so the read marks " + marks_ + " are not kept");
      return 0;
    }
    std::string cause;
    if (const Status status = store_.Lock(kLockWaitLimit, {}, &cause); status != kOk) {
      return Fail(status, cause);
    }
    cause.clear();
    Status status = Store(&cause);
    store_.Finish();
    if (status == kOk) return 0;
    return Fail(status, cause.empty() ? std::string(status.meaning()) : cause);
  }

 private:
  // `*cause`, when set, says in words why it failed.
  Status Store(std::string* cause) {
    std::string dir;
    RETURN_IF_ERROR(store_.RunDirectory(&dir));
    const std::string work = dir + "WORK/";
    if (const Status status = env_.fs.MakeDirectory(work); status != kOk) return status;
    ArchiverRun unpacker;
    if (const Status status =
            UnpackArchive(env_, config_, store_.database_archive(), work, &unpacker);
        status != kOk) {
      if (unpacker.failed) *cause = ArchiverFailure(unpacker, status, config_file_);
      return status;
    }
    if (const Status status = CarryMarksFile(env_, kReaderWorkDir, marks_, work, dir);
        status != kOk) {
      return status;
    }
    return store_.StoreBase(work, nullptr, cause);
  }

  int Fail(Status status, const std::string& cause) {
    env_.console.Diagnostic(FailureLine(step_, cause));
    return status.code() & 0xFF;
  }

  Env& env_;
  BbsStore store_;
  const ArcConfig& config_;
  const std::string config_file_;
  const std::string marks_;
  std::string step_;
};

}  // namespace

int RunReaderCompress(Env& env, const std::string& command, const std::string& archive,
                      const std::vector<std::string>& files) {
  ArcConfig config;
  const std::string config_file = LoadArcConfig(env, config);
  std::string bbs_id;
  if (!MarksOfStoredBase(env, config, archive, files, &bbs_id)) {
    return PassThrough(env, command, archive, files);
  }
  return MarksStore(env, config, config_file, DirectoryOf(archive), bbs_id, files[0]).Run();
}

}  // namespace tarnway
