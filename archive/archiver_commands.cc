/*
 * Turns a configured command line into a finished archiver run and, on failure, into a sentence
 * for the user. UnpackArchive picks the line by the archive's content, while the two packing
 * functions share RunPacker with a fixed entry. Both paths go through PrepareCommand, which finds
 * the program, and then RunCommand, which starts it and judges how it ended. Along the way they
 * fill an ArchiverRun, and ArchiverFailure later reads that record together with the returned
 * status to tell a missing program, a failed start, a signal and a bad exit code apart.
 */
#include "archive/archiver_commands.h"

#include <cstring>

#include "archive/archive_kind.h"
#include "archive/command_line.h"
#include "archive/program_path.h"
#include "common/file_helpers.h"

namespace tarnway {

namespace {

// What the exit codes of Debian's archivers mean, as their manual pages
// give them, for the codes a run may meet.
struct ExitMeaning {
  const char* program;  // the program's own name
  int code;
  const char* words;
};

// The same code means different things for different programs: 5 is a damaged archive for zip,
// lack of memory for unzip and a full disk for arj. A lookup therefore needs both the name and the
// code.
constexpr ExitMeaning kExitMeanings[] = {
    {"zip", 2, "the zip archive ends too soon"},
    {"zip", 3, "the zip archive is damaged"},
    {"zip", 4, "not enough memory"},
    {"zip", 5, "the zip archive is damaged"},
    {"zip", 9, "interrupted"},
    {"zip", 10, "a temporary file failed (disk full?)"},
    {"zip", 11, "a read or seek error"},
    {"zip", 12, "nothing to do"},
    {"zip", 13, "a missing or empty zip archive"},
    {"zip", 14, "disk full or write error"},
    {"zip", 15, "a file could not be created"},
    {"zip", 16, "bad command line parameters"},
    {"zip", 18, "a file could not be opened to read"},
    {"unzip", 1, "warnings"},
    {"unzip", 2, "the zip archive is damaged"},
    {"unzip", 3, "the zip archive is damaged"},
    {"unzip", 4, "not enough memory"},
    {"unzip", 5, "not enough memory"},
    {"unzip", 6, "not enough memory"},
    {"unzip", 7, "not enough memory"},
    {"unzip", 9, "no zip archive there (missing or damaged)"},
    {"unzip", 10, "bad command line parameters"},
    {"unzip", 11, "no matching files"},
    {"unzip", 50, "disk full"},
    {"unzip", 51, "the zip archive ends too soon"},
    {"unzip", 80, "interrupted"},
    {"unzip", 81, "an unsupported compression method or encryption"},
    {"unzip", 82, "a wrong password"},
    {"arj", 1, "a file was not found"},
    {"arj", 2, "a fatal error"},
    {"arj", 3, "a CRC error: the ARJ archive is damaged"},
    {"arj", 5, "disk full or write error"},
    {"arj", 6, "the archive or a file could not be opened"},
    {"arj", 7, "bad command line parameters"},
    {"arj", 8, "not enough memory"},
    {"arj", 9, "not an ARJ archive"},
    {"arj", 11, "interrupted"},
};

// Compares the whole base name, so /usr/bin/zip with 14 finds "disk full or write error", while
// /opt/bin/myunzip with 50 finds nothing. Returns null when there is no entry, as for any lhasa
// code; the caller must test for that.
const char* ExitMeaningOf(const std::string& program, int code) {
  const std::string name = BaseName(program);
  for (const ExitMeaning& meaning : kExitMeanings) {
    if (name == meaning.program && code == meaning.code) return meaning.words;
  }
  return nullptr;
}

std::string EntryName(ArchiverEntry entry) {
  switch (entry) {
    case ArchiverEntry::kZipUnpacker: return "the zip unpacker";
    case ArchiverEntry::kArjUnpacker: return "the ARJ unpacker";
    case ArchiverEntry::kLhaUnpacker: return "the LHA unpacker";
    case ArchiverEntry::kDefaultPacker: return "the packer that marks packets";
    case ArchiverEntry::kDatabasePacker: return "the database packer";
  }
  return "the archiver";
}

// A command line whose program has been found.
struct ReadyCommand {
  std::string program;  // full name
  std::vector<std::string> args;
};

// 0 when the program was found and may be run, 5 when it lacks execute
// permission, `not_found` when there is no such program.
Status PrepareCommand(Env& env, const std::string& line, const std::string& archive,
                      const std::string& work_dir, Status not_found, ReadyCommand* ready,
                      ArchiverRun* run) {
  CommandLine command = BuildCommandLine(line, archive, work_dir);
  // Recorded before the search, so that a program that is not found can still be named as the
  // configuration has it.
  run->configured = command.program;
  const Status found = FindProgramOnPath(env, command.program, &ready->program);
  run->failed = found != kOk;
  // Returns before run->program is assigned. In a fresh ArchiverRun it stays empty, which is how
  // ArchiverFailure knows that the program was not found.
  if (found == kFileNotFound) return not_found;
  // Also set when the search fails for another reason, such as a missing execute permission, so
  // the failure names the full path and says that it cannot be run.
  run->program = ready->program;
  RETURN_IF_ERROR(found);
  ready->args = std::move(command.args);
  return kOk;
}

Status RunCommand(Env& env, const ReadyCommand& command, ArchiverRun* run) {
  run->result = env.runner.Run(command.program, command.args);
  const ProgramResult& result = run->result;
  // All three parts must be good. A killed program may show exit code 0, as in start status 0,
  // exit code 0, signal 9, and still counts as failed.
  run->failed = result.start_status != kOk || result.signal != 0 || result.exit_code != 0;
  // A failed start keeps its own status; a signal or non-zero exit code becomes kArchiverFailed,
  // with the details left in run->result.
  if (result.start_status != kOk) return result.start_status;
  return run->failed ? kArchiverFailed : kOk;
}

// The status of an archive whose unpacker is not found.
Status UnpackerNotFound(ArchiveKind kind) {
  switch (kind) {
    case ArchiveKind::kZip: return kZipUnpackerNotFound;
    case ArchiveKind::kArj: return kArjUnpackerNotFound;
    case ArchiveKind::kLha: return kLhaUnpackerNotFound;
    case ArchiveKind::kUnknown:
    case ArchiveKind::kArc:
      break;
  }
  // UnpackArchive returns for these two kinds before it asks for this status.
  return kNoUnpacker;
}

Status RunPacker(Env& env, ArchiverEntry entry, const std::string& line,
                 const std::string& archive, const std::string& work_dir, ArchiverRun* run) {
  // Lets the steps below write to run without testing for null; the record is dropped when the
  // caller did not ask for it.
  ArchiverRun unreported;
  if (run == nullptr) run = &unreported;
  run->entry = entry;
  ReadyCommand command;
  RETURN_IF_ERROR(PrepareCommand(env, line, archive, work_dir, kNoUnpacker, &command, run));
  return RunCommand(env, command, run);
}

}  // namespace

Status UnpackArchive(Env& env, const ArcConfig& config, const std::string& archive,
                     const std::string& work_dir, ArchiverRun* run) {
  ArchiverRun unreported;
  if (run == nullptr) run = &unreported;
  const ArchiveKind kind = DetectArchiveKind(env, archive);
  // Points into config, which outlives the call. Each kind that leaves the switch has set it, so
  // it is not null when it is dereferenced below.
  const std::string* line = nullptr;
  switch (kind) {
    case ArchiveKind::kZip:
      line = &config.ZipUnpacker;
      run->entry = ArchiverEntry::kZipUnpacker;
      break;
    case ArchiveKind::kArj:
      line = &config.ArjUnpacker;
      run->entry = ArchiverEntry::kArjUnpacker;
      break;
    case ArchiveKind::kLha:
      line = &config.LhaUnpacker;
      run->entry = ArchiverEntry::kLhaUnpacker;
      break;
    case ArchiveKind::kUnknown:
    case ArchiveKind::kArc:
      // No archiver is involved, so run->failed is not set here. The reason for this case comes
      // from WhyNoUnpacker and not from ArchiverFailure.
      return kNoUnpacker;
  }
  // The program is looked up before the links are removed, so a missing unpacker leaves the work
  // directory untouched.
  ReadyCommand command;
  RETURN_IF_ERROR(
      PrepareCommand(env, *line, archive, work_dir, UnpackerNotFound(kind), &command, run));
  // Links in the work directory would let an unpacker write through them,
  // and unzip restores the links an archive carries, which the database
  // packer would follow: a link that cannot be removed fails the unpack.
  RETURN_IF_ERROR(env.fs.RemoveSymlinks(work_dir));
  const Status status = RunCommand(env, command, run);
  // Runs whatever the unpacker's status, because a failed unpack may already have restored some
  // links.
  const Status removed = env.fs.RemoveSymlinks(work_dir);
  // The unpacker's error wins over a failed removal. If only the removal failed, its status is
  // returned while run->failed stays false, since the archiver did its part.
  return status != kOk ? status : removed;
}

Status PackDatabase(Env& env, const ArcConfig& config, const std::string& database_archive,
                    const std::string& work_dir, ArchiverRun* run) {
  return RunPacker(env, ArchiverEntry::kDatabasePacker, config.DatabasePacker, database_archive,
                   work_dir, run);
}

Status AddDummyToPacket(Env& env, const ArcConfig& config, const std::string& packet,
                        const std::string& work_dir, ArchiverRun* run) {
  return RunPacker(env, ArchiverEntry::kDefaultPacker, config.DefaultPacker, packet, work_dir,
                   run);
}

bool DefaultPackerIsZip(const ArcConfig& config) {
  // Only the program name is wanted, so the archive and work directory can be empty. The directory
  // is stripped, so a full path to zip counts too.
  return BaseName(BuildCommandLine(config.DefaultPacker, "", "").program) == "zip";
}

// The order of the tests matters: no program found, then not started, then ended by a signal, then
// an exit code. Each step relies on the earlier ones having been ruled out.
std::string ArchiverFailure(const ArchiverRun& run, Status status, std::string_view config_file) {
  const std::string entry = EntryName(run.entry);
  // The enumerators carry the entry numbers of the configuration file, so the cast gives the
  // number a user can look up: kZipUnpacker prints as entry [3].
  const std::string where =
      "entry [" + std::to_string(static_cast<int>(run.entry)) + "] of " +
      (config_file.empty() ? std::string("the built-in configuration")
                           : std::string(config_file));
  if (run.program.empty()) {
    // Both names are empty when the command line yields no program name, so there is nothing to
    // quote.
    if (run.configured.empty()) return entry + " is not set (" + where + ")";
    return entry + " \"" + run.configured + "\" (" + where + ") was not found on PATH";
  }
  const ProgramResult& result = run.result;
  // Any status other than kArchiverFailed means here that the program was found but did not start,
  // so run.result holds no exit code worth reporting.
  if (status != kArchiverFailed) {
    const std::string why = status == kAccessDenied     ? "permission denied"
                            : status == kInvalidFormat  ? "it is not a program"
                                                        : std::string(status.meaning());
    return entry + " " + run.program + " (" + where + ") cannot be run: " + why;
  }
  // Tested before the exit code, which can be 0 for a killed program and would read as a failure
  // with code 0.
  if (result.signal != 0) {
    // strsignal may return null, in which case the number stands alone.
    const char* name = strsignal(result.signal);
    return entry + " " + run.program + " was ended by signal " + std::to_string(result.signal) +
           (name != nullptr ? std::string(" (") + name + ")" : std::string());
  }
  std::string words = entry + " " + run.program + " failed with exit code " +
                      std::to_string(result.exit_code);
  if (const char* meaning = ExitMeaningOf(run.program, result.exit_code)) {
    words += std::string(": ") + meaning;
  }
  return words;
}

}  // namespace tarnway
