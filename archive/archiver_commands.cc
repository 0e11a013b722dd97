#include "archive/archiver_commands.h"

#include "archive/archive_kind.h"
#include "archive/command_line.h"
#include "archive/program_path.h"

namespace tarnway {

namespace {

// A command line whose program has been found.
struct ReadyCommand {
  std::string program;  // full name
  std::vector<std::string> args;
};

// 0 when the program was found and may be run, 5 when it lacks execute
// permission, `not_found` when there is no such program.
Status PrepareCommand(Env& env, const std::string& line, const std::string& archive,
                      const std::string& work_dir, Status not_found, ReadyCommand* ready) {
  CommandLine command = BuildCommandLine(line, archive, work_dir);
  const Status found = FindProgramOnPath(env, command.program, &ready->program);
  if (found == kFileNotFound) return not_found;
  if (found != kOk) {
    env.console.Diagnostic(ready->program + " cannot be run: permission denied");
    return found;
  }
  ready->args = std::move(command.args);
  return kOk;
}

Status RunCommand(Env& env, const ReadyCommand& command) {
  const ProgramResult result = env.runner.Run(command.program, command.args);
  if (result.start_status != kOk) return result.start_status;
  if (result.signal != 0) {
    env.console.Diagnostic(command.program + " was ended by signal " +
                           std::to_string(result.signal));
    return kArchiverFailed;
  }
  if (result.exit_code != 0) {
    env.console.Diagnostic(command.program + " failed with exit code " +
                           std::to_string(result.exit_code));
    return kArchiverFailed;
  }
  return kOk;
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
  return kNoUnpacker;
}

Status RunPacker(Env& env, const std::string& line, const std::string& archive,
                 const std::string& work_dir) {
  ReadyCommand command;
  RETURN_IF_ERROR(PrepareCommand(env, line, archive, work_dir, kNoUnpacker, &command));
  return RunCommand(env, command);
}

}  // namespace

Status UnpackArchive(Env& env, const ArcConfig& config, const std::string& archive,
                     const std::string& work_dir) {
  const ArchiveKind kind = DetectArchiveKind(env, archive);
  const std::string* line = nullptr;
  switch (kind) {
    case ArchiveKind::kZip: line = &config.ZipUnpacker; break;
    case ArchiveKind::kArj: line = &config.ArjUnpacker; break;
    case ArchiveKind::kLha: line = &config.LhaUnpacker; break;
    case ArchiveKind::kUnknown:
    case ArchiveKind::kArc:
      return kNoUnpacker;
  }
  ReadyCommand command;
  RETURN_IF_ERROR(PrepareCommand(env, *line, archive, work_dir, UnpackerNotFound(kind), &command));
  // Links in the work directory would let an unpacker write through them,
  // and unzip restores the links an archive carries, which the database
  // packer would follow: a link that cannot be removed fails the unpack.
  RETURN_IF_ERROR(env.fs.RemoveSymlinks(work_dir));
  const Status status = RunCommand(env, command);
  const Status removed = env.fs.RemoveSymlinks(work_dir);
  return status != kOk ? status : removed;
}

Status PackDatabase(Env& env, const ArcConfig& config,
                    const std::string& database_archive, const std::string& work_dir) {
  return RunPacker(env, config.DatabasePacker, database_archive, work_dir);
}

Status AddDummyToPacket(Env& env, const ArcConfig& config, const std::string& packet,
                        const std::string& work_dir) {
  return RunPacker(env, config.DefaultPacker, packet, work_dir);
}

}  // namespace tarnway
