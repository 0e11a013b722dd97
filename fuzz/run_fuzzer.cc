// A whole run of the tool on a hostile packet and a hostile stored base, the
// archivers played by stand-ins (stand_in_archivers.h). Input: the packet's
// CONTROL.DAT, then the parts stand_in_archivers.h names: the packet's
// files, the packet directory's (the settings file @FUZZ.SET, the database
// archive @FUZZ.TWY, the packet @DEMO.QWK, by default the first bytes of a
// zip archive; "`" and "-lh5-" ones go to the stand-ins of arj and lhasa),
// the stored base's, what the packer writes, the archivers' exit codes and
// the keys pressed.
//
// Properties: no name a packet or a base gives reaches outside the work
// directory, the packet directory (and the run's own directory in it), the
// archivers' directory and the system's configuration directory; the packet
// directory gets no file but the settings file, the database archive and the
// lock file, and the run's own directory is gone at the end; the database
// archive holds either what it held or the whole of what the packer wrote,
// and no pending settings file is left beside it; the lock is given up.
//
// Reach points: "import" (the messages are being merged into the base) and
// "stored" (the run packed the base and ended with 0).
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "common/file_helpers.h"
#include "common/text.h"
#include "config/arc_config.h"
#include "config/bbs_settings.h"
#include "fuzz/base_check.h"
#include "fuzz/confined_file_system.h"
#include "fuzz/fuzz_input.h"
#include "fuzz/reach.h"
#include "fuzz/stand_in_archivers.h"
#include "platform/ascii_case.h"
#include "platform/testing/test_env.h"
#include "run/process_archive.h"

namespace tarnway::fuzz {
namespace {

constexpr const char* kProgramDir = "/usr/bin/";
constexpr const char* kPacketDir = "pk/";
constexpr const char* kWorkDir = "w/";
constexpr const char* kPacket = "pk/DEMO.QWK";

void Run(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::string> parts = SplitFiles(data, size, 64);
  WholeRunInput input = ReadWholeRunInput(parts, 1);
  input.files.insert(input.files.begin(), {"CONTROL.DAT", parts[0]});
  TestEnv t;
  for (const char* dir : {kProgramDir, kPacketDir, kWorkDir}) t.fs.AddDirectory(dir);
  for (const char* program : {"unzip", "zip", "arj", "lhasa"}) {
    t.fs.WriteFile(std::string(kProgramDir) + program, "");
  }
  t.environment.Set("PATH", "/usr/bin");
  t.console.SetKeys(input.keys);
  t.fs.WriteFile(kPacket, std::string("PK\x03\x04", 4) + "packet");
  for (const NamedFile& f : input.packet_dir) t.fs.WriteFile(kPacketDir + f.name, f.bytes);

  // The settings file is the user's own, never a packet's: an old-replies
  // conference that names a path is the user's to answer for.
  for (const NamedFile& f : input.packet_dir) {
    if (!UpperCased(f.name).ends_with(".SET")) continue;
    BbsSettings settings;
    if (ReadBbsSettings(t.env, settings, kPacketDir + f.name) != kOk) return;
    const std::string& key = settings.OldRepliesConf;
    if (key.find_first_of("/\\") != std::string::npos || key == "." || key == "..") return;
  }
  const std::map<std::string, std::string> before = FilesByName(t.fs, kPacketDir);

  StandInArchivers archivers(t.fs, input, kPacket);
  // The run may also look at the system's configuration file (there is no
  // HOME here, so no user's file).
  ConfinedFileSystem confined(t.fs, {kProgramDir, kPacketDir, kWorkDir,
                                     DirectoryOf(kSystemArcConfigPath)});
  Env env{confined, t.clock, t.console, archivers, t.environment};
  const Status status = ProcessArchive(env, kPacket, kWorkDir);
  if (t.console.output().find("Updating Message Base") != std::string::npos) Reached("import");
  if (status == kOk && archivers.packed()) Reached("stored");

  CheckRunLeftNoDirectoryOrLock(t.fs, kPacketDir);
  // The settings file is the one file a run adds beside the database archive
  // and the lock; a pending one never stays.
  CheckPacketDirectoryGainedOnly(t.fs, kPacketDir, before, {".SET"},
                                 archivers.packed() ? &input.packed : nullptr);
}

}  // namespace
}  // namespace tarnway::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return tarnway::fuzz::RunInput(tarnway::fuzz::Run, data, size);
}
