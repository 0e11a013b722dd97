// Tarnway as the reader's compress command: the read marks a reader adds to
// the archive it opened, stored in the stored base, the archivers played by
// stand-ins (stand_in_archivers.h). Input: the command line after
// "--compress", each argument ended by a NUL byte (the reader's command, the
// archive, taken in the packet directory, and the files added), then the parts stand_in_archivers.h names: the
// files of the reader's work directory (the current directory: the base it
// was shown, the marks), the packet directory's (@FUZZ.TWY, ...), the stored
// base's, what the packer writes and the archivers' exit codes.
//
// Properties: no name reaches outside the reader's work directory, the
// packet directory (and the run's own directory in it), the archivers'
// directory and the system's configuration directory; the exit code is a
// process's; the run's own directory is gone at the end; the lock is given
// up. A command passed through ends with the command's own exit code, and
// what it writes beside the packet is the user's business (a reader's
// "zip -j0qr" writes the archive the reader named). Otherwise the packet
// directory gets no file but the database archive and the lock file, and
// the database archive holds either what it held or the whole of what the
// packer wrote.
//
// Reach point: "stored" (the marks were carried and the base packed).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "common/file_helpers.h"
#include "config/arc_config.h"
#include "fuzz/base_check.h"
#include "fuzz/confined_file_system.h"
#include "fuzz/fuzz_input.h"
#include "fuzz/reach.h"
#include "fuzz/stand_in_archivers.h"
#include "platform/process_runner.h"
#include "platform/testing/test_env.h"
#include "run/reader_compress.h"

namespace tarnway::fuzz {
namespace {

constexpr const char* kProgramDir = "/usr/bin/";
constexpr const char* kPacketDir = "pk/";

// Tells a run that passed the reader's command through from one that stored
// read marks by what was run, not by how the command looks: a pass-through
// runs one program, the reader's, handed its own options, the archive and
// the files. A marks store runs an unpacker first, handed the database
// archive and the run's own directory.
class PassThroughWatch : public ProcessRunner {
 public:
  PassThroughWatch(ProcessRunner& runner, std::string program, std::vector<std::string> args)
      : runner_(runner), program_(std::move(program)), args_(std::move(args)) {}

  ProgramResult Run(const std::string& program, const std::vector<std::string>& args) override {
    const ProgramResult result = runner_.Run(program, args);
    if (++runs_ == 1 && program == program_ && args == args_) first_ = result;
    return result;
  }

  // The result of the reader's command, when the run passed it through.
  const ProgramResult* passed_through() const {
    return runs_ == 1 && first_.has_value() ? &*first_ : nullptr;
  }

 private:
  ProcessRunner& runner_;
  const std::string program_;
  const std::vector<std::string> args_;
  std::size_t runs_ = 0;
  std::optional<ProgramResult> first_;
};

void Run(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::string> parts = SplitFiles(data, size, 64);
  std::vector<std::string> args;
  std::string arg;
  for (char c : parts[0]) {
    if (c == '\0') {
      args.push_back(arg);
      arg.clear();
    } else {
      arg += c;
    }
  }
  if (!arg.empty()) args.push_back(arg);
  if (args.size() < 3 || args.size() > 8) return;
  // The reader's command is the user's own: a program it names by a path
  // (or as a directory) is the user's to answer for.
  const std::string& command = args[0];
  std::vector<std::string> words;  // the command split at blanks, as a shell would
  for (std::size_t at = 0; at < command.size();) {
    const std::size_t end = std::min(command.find(' ', at), command.size());
    if (end > at) words.push_back(command.substr(at, end - at));
    at = end + 1;
  }
  if (words.empty()) return;
  const std::string program = words.front();
  if (program.find_first_of("/\\") != std::string::npos || program == "." || program == "..") {
    return;
  }
  // The reader names the archive it opened: where it lies is its own
  // choice, here always the packet directory.
  const std::string archive = kPacketDir + BaseName(args[1]);
  const std::vector<std::string> files(args.begin() + 2, args.end());
  std::vector<std::string> passed_args(words.begin() + 1, words.end());
  passed_args.push_back(archive);
  passed_args.insert(passed_args.end(), files.begin(), files.end());
  const WholeRunInput input = ReadWholeRunInput(parts, 1);

  TestEnv t;
  for (const char* dir : {"", kProgramDir, kPacketDir}) t.fs.AddDirectory(dir);
  for (const char* archiver : {"unzip", "zip", "arj", "lhasa"}) {
    t.fs.WriteFile(std::string(kProgramDir) + archiver, "");
  }
  t.environment.Set("PATH", "/usr/bin");
  for (const NamedFile& f : input.files) t.fs.WriteFile(f.name, f.bytes);
  for (const NamedFile& f : input.packet_dir) t.fs.WriteFile(kPacketDir + f.name, f.bytes);
  const std::map<std::string, std::string> before = FilesByName(t.fs, kPacketDir);

  StandInArchivers archivers(t.fs, input, archive);
  PassThroughWatch watch(archivers, kProgramDir + program, std::move(passed_args));
  ConfinedFileSystem confined(t.fs, {"", kProgramDir, kPacketDir,
                                     DirectoryOf(kSystemArcConfigPath)});
  Env env{confined, t.clock, t.console, watch, t.environment};
  const int code = RunReaderCompress(env, command, archive, files);
  Check(code >= 0 && code <= 255, "the exit code is a process's");
  const ProgramResult* passed = watch.passed_through();
  if (passed != nullptr) {
    Check(code == passed->exit_code, "a command passed through ends with its own exit code");
  } else if (code == 0 && archivers.packed()) {
    Reached("stored");
  }

  CheckRunLeftNoDirectoryOrLock(t.fs, kPacketDir);
  // A command passed through writes the archive the reader named, whatever
  // its name; otherwise only the stored base changes.
  if (passed == nullptr) {
    CheckPacketDirectoryGainedOnly(t.fs, kPacketDir, before, {},
                                   archivers.packed() ? &input.packed : nullptr);
  }
}

}  // namespace
}  // namespace tarnway::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return tarnway::fuzz::RunInput(tarnway::fuzz::Run, data, size);
}
