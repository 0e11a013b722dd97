// A whole import of a hostile packet into a small stored base, the archivers
// played by stand-ins: the packet's files come from the input, the database
// archive unpacks to the small base, the database packer writes an empty zip
// archive. Input: CONTROL.DAT, then any number of files, each "NAME\n" and
// its bytes; a name that begins with "@" is a file of the packet directory
// (the settings file "@FUZZ.SET"). Every question is answered "Y".
//
// Properties: no name that a packet gives reaches outside the work or the
// packet directory, and the packet directory gets no file but the settings
// file, the database archive and the packet itself.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "common/file_helpers.h"
#include "common/packet_info.h"
#include "common/text.h"
#include "config/arc_config.h"
#include "config/bbs_settings.h"
#include "fuzz/confined_file_system.h"
#include "fuzz/fuzz_base.h"
#include "fuzz/fuzz_input.h"
#include "platform/testing/test_env.h"
#include "run/process_archive.h"
#include "platform/ascii_case.h"

namespace tarnway::fuzz {
namespace {

constexpr const char* kPacket = "pk/DEMO.QWK";
// An end record and nothing else: a whole zip archive of no files.
const std::string kEmptyZip = std::string("PK\x05\x06", 4) + std::string(18, '\0');

struct PacketFile {
  std::string name;
  std::string content;
};

// Stands in for unzip and zip as the default command lines call them.
class StandInArchivers : public ProcessRunner {
 public:
  StandInArchivers(MemoryFileSystem& fs, std::vector<PacketFile> files)
      : fs_(fs), files_(std::move(files)) {}

  ProgramResult Run(const std::string& program, const std::vector<std::string>& args) override {
    if (args.size() >= 4 && args[0] == "-joq") {
      if (args[1] == kPacket) {
        for (const PacketFile& f : files_) fs_.WriteFile("w/" + f.name, f.content);
      } else {
        WriteSmallBase(env_for_base_, "w/");
        for (const std::string& name : env_for_base_.fs.List("w/")) {
          fs_.WriteFile("w/" + name, env_for_base_.fs.ReadFile("w/" + name));
        }
      }
    } else if (args.size() >= 2 && args[0] == "-j0qr") {
      fs_.WriteFile(args[1], kEmptyZip);
    }
    (void)program;
    return {};
  }

 private:
  MemoryFileSystem& fs_;
  std::vector<PacketFile> files_;
  TestEnv env_for_base_;
};

std::string Upper(std::string text) {
  UpperCase(text);
  return text;
}

void Run(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::string> parts = SplitFiles(data, size, 16);
  TestEnv t;
  for (const char* dir : {"bin/", "pk/", "w/"}) t.fs.AddDirectory(dir);
  t.fs.WriteFile("bin/unzip", "");
  t.fs.WriteFile("bin/zip", "");
  t.environment.Set("PATH", "bin");
  t.console.SetKeys(std::string(64, 'Y'));
  t.fs.WriteFile(kPacket, std::string("PK\x03\x04", 4) + "packet");
  t.fs.WriteFile("pk/FUZZ.TWY", kEmptyZip);

  std::vector<PacketFile> files{{"CONTROL.DAT", parts[0]}};
  for (std::size_t i = 1; i < parts.size(); ++i) {
    const std::size_t eol = parts[i].find('\n');
    if (eol == std::string::npos || eol == 0) continue;
    std::string name = parts[i].substr(0, eol);
    const std::string content = parts[i].substr(eol + 1);
    if (name[0] == '@') {
      name.erase(0, 1);
      if (name.empty() || name.find('/') != std::string::npos) continue;
      t.fs.WriteFile("pk/" + name, content);
      continue;
    }
    // unzip -j keeps the last part of a stored name.
    name = name.substr(name.find_last_of('/') + 1);
    if (name.empty() || name == "." || name == "..") continue;
    files.push_back({name, content});
  }
  const std::vector<std::string> packet_dir_before = t.fs.List("pk/");
  // The settings file is the user's own, never a packet's: an old-replies
  // conference that names a path is the user's to answer for.
  if (t.fs.Exists("pk/FUZZ.SET")) {
    BbsSettings settings;
    if (ReadBbsSettings(t.env, settings, "pk/FUZZ.SET") != kOk) return;
    const std::string& key = settings.OldRepliesConf;
    if (key.find_first_of("/\\") != std::string::npos || key == "." || key == "..") return;
  }

  StandInArchivers archivers(t.fs, files);
  // The run may also look at the system's configuration file (there is no
  // HOME here, so no user's file).
  ConfinedFileSystem confined(t.fs, {"bin/", "pk/", "w/", DirectoryOf(kSystemArcConfigPath)});
  Env env{confined, t.clock, t.console, archivers, t.environment};
  ProcessArchive(env, kPacket, "w/").IgnoreError();

  // Beside the packet: the settings file and the database archive of the id
  // CONTROL.DAT gives, whatever that id is, and nothing else; the run's own
  // directory is gone, however the run ended.
  std::vector<DirectoryEntry> entries;
  if (t.fs.ListDirectory("pk/", &entries) == kOk) {
    for (const DirectoryEntry& entry : entries) {
      if (entry.directory) Fail("the run's own directory is left beside the packet");
    }
  }
  for (const std::string& name : t.fs.List("pk/")) {
    const std::string upper = Upper(name);
    bool known = false;
    for (const std::string& before : packet_dir_before) known = known || Upper(before) == upper;
    const std::string ext = upper.size() >= 4 ? upper.substr(upper.size() - 4) : "";
    if (!(known || ext == ".SET" || ext == ".TWY")) {
      std::fprintf(stderr, "packet directory file: %s\n", name.c_str());
      Fail("the packet directory gets only the settings file and the database archive");
    }
  }
}

}  // namespace
}  // namespace tarnway::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tarnway::fuzz::Run(data, size);
  return 0;
}
