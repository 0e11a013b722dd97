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
// process's; the packet directory gets no file but the database archive and
// the lock file, and the run's own directory is gone at the end; the
// database archive holds either what it held or the whole of what the packer
// wrote; the lock is given up.
//
// Reach point: "stored" (the marks were carried and the base packed).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "common/file_helpers.h"
#include "config/arc_config.h"
#include "fuzz/confined_file_system.h"
#include "fuzz/fuzz_input.h"
#include "fuzz/reach.h"
#include "fuzz/stand_in_archivers.h"
#include "platform/ascii_case.h"
#include "platform/testing/test_env.h"
#include "run/reader_compress.h"

namespace tarnway::fuzz {
namespace {

constexpr const char* kProgramDir = "/usr/bin/";
constexpr const char* kPacketDir = "pk/";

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
  const std::size_t at = std::min(command.find_first_not_of(' '), command.size());
  const std::string program = command.substr(at, command.find(' ', at) - at);
  if (program.find_first_of("/\\") != std::string::npos || program == "." || program == "..") {
    return;
  }
  // The reader names the archive it opened: where it lies is its own
  // choice, here always the packet directory.
  const std::string archive = kPacketDir + BaseName(args[1]);
  const std::vector<std::string> files(args.begin() + 2, args.end());
  const WholeRunInput input = ReadWholeRunInput(parts, 1);

  TestEnv t;
  for (const char* dir : {"", kProgramDir, kPacketDir}) t.fs.AddDirectory(dir);
  for (const char* archiver : {"unzip", "zip", "arj", "lhasa"}) {
    t.fs.WriteFile(std::string(kProgramDir) + archiver, "");
  }
  t.environment.Set("PATH", "/usr/bin");
  for (const NamedFile& f : input.files) t.fs.WriteFile(f.name, f.bytes);
  for (const NamedFile& f : input.packet_dir) t.fs.WriteFile(kPacketDir + f.name, f.bytes);
  std::map<std::string, std::string> before;  // the packet directory, by upper-case name
  for (const std::string& name : t.fs.List(kPacketDir)) {
    before[UpperCased(name)] = t.fs.ReadFile(kPacketDir + name);
  }

  StandInArchivers archivers(t.fs, input, archive);
  ConfinedFileSystem confined(t.fs, {"", kProgramDir, kPacketDir,
                                     DirectoryOf(kSystemArcConfigPath)});
  Env env{confined, t.clock, t.console, archivers, t.environment};
  const int code = RunReaderCompress(env, command, archive, files);
  Check(code >= 0 && code <= 255, "the exit code is a process's");
  if (code == 0 && archivers.packed()) Reached("stored");

  std::vector<DirectoryEntry> entries;
  if (t.fs.ListDirectory(kPacketDir, &entries) == kOk) {
    for (const DirectoryEntry& entry : entries) {
      if (entry.directory) Fail("the run's own directory is left beside the packet");
    }
  }
  for (const std::string& name : t.fs.List(kPacketDir)) {
    const std::string upper = UpperCased(name);
    const std::string ext = upper.size() >= 4 ? upper.substr(upper.size() - 4) : "";
    if (!(before.contains(upper) || ext == ".TWY" || ext == ".LCK")) {
      std::fprintf(stderr, "packet directory file: %s\n", name.c_str());
      Fail("the packet directory gets only the database archive and the lock");
    }
    if (ext == ".TWY") {
      const std::string bytes = t.fs.ReadFile(kPacketDir + name);
      const auto old = before.find(upper);
      Check((old != before.end() && bytes == old->second) ||
                (archivers.packed() && bytes == input.packed),
            "the database archive holds the old archive or the whole new one");
    }
    if (ext == ".LCK") Check(!t.fs.LockHeld(kPacketDir + name), "the run gives up its lock");
  }
}

}  // namespace
}  // namespace tarnway::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return tarnway::fuzz::RunInput(tarnway::fuzz::Run, data, size);
}
