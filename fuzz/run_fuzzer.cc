// A whole run of the tool on a hostile packet and a hostile stored base, the
// archivers played by stand-ins that take the tool's default command lines.
// Input: the packet's CONTROL.DAT, then any number of parts, each a name
// line and the bytes:
//
//   NAME     a file of the packet, written into the work directory when the
//            packet is unpacked (the last part of a name with "/", as unzip -j)
//   @NAME    a file of the packet directory: the BBS's settings file
//            (@FUZZ.SET), its database archive (@FUZZ.TWY, whose first bytes
//            tell its kind), the packet itself (@DEMO.QWK, by default the
//            first bytes of a zip archive; "`" and "-lh5-" ones are unpacked by
//            the stand-ins of arj and lhasa)
//   #NAME    a file of the stored base, written into the work directory when
//            the database archive is unpacked (CONTROL.DAT, MESSAGES.DAT, the
//            indexes, the read marks, TARNWAY.IMP, HEADERS.DAT, ...)
//   !PACKED  what the database packer writes (by default a whole zip archive
//            of no files)
//   !EXIT    the exit codes of the archivers, a byte for each run in turn
//            (0 past its end)
//   !KEYS    the keys the console answers with (by default "Y" for every
//            question)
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
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "common/file_helpers.h"
#include "common/text.h"
#include "config/arc_config.h"
#include "config/bbs_settings.h"
#include "fuzz/confined_file_system.h"
#include "fuzz/fuzz_input.h"
#include "fuzz/reach.h"
#include "platform/testing/test_env.h"
#include "platform/ascii_case.h"
#include "run/process_archive.h"

namespace tarnway::fuzz {
namespace {

constexpr const char* kProgramDir = "/usr/bin/";
constexpr const char* kPacketDir = "pk/";
constexpr const char* kWorkDir = "w/";
constexpr const char* kPacket = "pk/DEMO.QWK";
// An end record and nothing else: a whole zip archive of no files.
const std::string kEmptyZip = std::string("PK\x05\x06", 4) + std::string(18, '\0');

bool EndsWith(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() &&
         text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// A name an unpacker writes: the last part of a stored name.
std::string PlainName(const std::string& name) {
  std::string plain = name.substr(name.find_last_of('/') + 1);
  return plain == "." || plain == ".." ? "" : plain;
}

struct File {
  std::string name;
  std::string bytes;
};

struct Input {
  std::vector<File> packet;       // what the packet unpacks to
  std::vector<File> base;         // what the database archive unpacks to
  std::vector<File> packet_dir;   // beside the packet
  std::string packed = kEmptyZip; // what the database packer writes
  std::string exit_codes;
  std::string keys = std::string(64, 'Y');
};

Input ReadInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::string> parts = SplitFiles(data, size, 64);
  Input input;
  input.packet.push_back({"CONTROL.DAT", parts[0]});
  for (std::size_t i = 1; i < parts.size(); ++i) {
    std::string name, bytes;
    if (!SplitNamed(parts[i], &name, &bytes)) continue;
    const char kind = name[0];
    if (kind == '!') {
      if (name == "!PACKED") input.packed = bytes;
      if (name == "!EXIT") input.exit_codes = bytes;
      if (name == "!KEYS") input.keys = bytes;
      continue;
    }
    if (kind == '@' || kind == '#') name.erase(0, 1);
    name = PlainName(name);
    if (name.empty()) continue;
    (kind == '@' ? input.packet_dir : kind == '#' ? input.base : input.packet)
        .push_back({name, bytes});
  }
  return input;
}

// Stands in for unzip, arj, lhasa and zip as the default command lines call
// them: an unpacker writes the packet's files or the stored base's, whichever
// archive it is handed; the database packer writes the packed bytes.
class StandInArchivers : public ProcessRunner {
 public:
  StandInArchivers(MemoryFileSystem& fs, const Input& input) : fs_(fs), input_(input) {}

  ProgramResult Run(const std::string& program, const std::vector<std::string>& args) override {
    const std::string name = program.substr(program.find_last_of('/') + 1);
    if (name == "unzip" || name == "arj" || name == "lhasa") {
      for (const std::string& arg : args) {
        if (arg == kPacket) {
          Unpack(input_.packet);
          break;
        }
        if (arg.starts_with(kPacketDir) && EndsWith(UpperCased(arg), ".TWY")) {
          Unpack(input_.base);
          break;
        }
      }
    } else if (name == "zip" && args.size() >= 2 && args[0] == "-j0qr") {
      fs_.WriteFile(args[1], input_.packed);
      packed_ = true;
    }
    ProgramResult result;
    if (runs_ < input_.exit_codes.size()) {
      result.exit_code = static_cast<unsigned char>(input_.exit_codes[runs_]);
    }
    ++runs_;
    return result;
  }

  bool packed() const { return packed_; }

 private:
  void Unpack(const std::vector<File>& files) {
    for (const File& f : files) fs_.WriteFile(kWorkDir + f.name, f.bytes);
  }

  MemoryFileSystem& fs_;
  const Input& input_;
  std::size_t runs_ = 0;
  bool packed_ = false;
};

void Run(const std::uint8_t* data, std::size_t size) {
  const Input input = ReadInput(data, size);
  TestEnv t;
  for (const char* dir : {kProgramDir, kPacketDir, kWorkDir}) t.fs.AddDirectory(dir);
  for (const char* program : {"unzip", "zip", "arj", "lhasa"}) {
    t.fs.WriteFile(std::string(kProgramDir) + program, "");
  }
  t.environment.Set("PATH", "/usr/bin");
  t.console.SetKeys(input.keys);
  t.fs.WriteFile(kPacket, std::string("PK\x03\x04", 4) + "packet");
  for (const File& f : input.packet_dir) t.fs.WriteFile(kPacketDir + f.name, f.bytes);

  // The settings file is the user's own, never a packet's: an old-replies
  // conference that names a path is the user's to answer for.
  for (const File& f : input.packet_dir) {
    if (!EndsWith(UpperCased(f.name), ".SET")) continue;
    BbsSettings settings;
    if (ReadBbsSettings(t.env, settings, kPacketDir + f.name) != kOk) return;
    const std::string& key = settings.OldRepliesConf;
    if (key.find_first_of("/\\") != std::string::npos || key == "." || key == "..") return;
  }
  std::map<std::string, std::string> before;  // the packet directory, by upper-case name
  for (const std::string& name : t.fs.List(kPacketDir)) {
    before[UpperCased(name)] = t.fs.ReadFile(kPacketDir + name);
  }

  StandInArchivers archivers(t.fs, input);
  // The run may also look at the system's configuration file (there is no
  // HOME here, so no user's file).
  ConfinedFileSystem confined(t.fs, {kProgramDir, kPacketDir, kWorkDir,
                                     DirectoryOf(kSystemArcConfigPath)});
  Env env{confined, t.clock, t.console, archivers, t.environment};
  const Status status = ProcessArchive(env, kPacket, kWorkDir);
  if (t.console.output().find("Updating Message Base") != std::string::npos) Reached("import");
  if (status == kOk && archivers.packed()) Reached("stored");

  // The run's own directory beside the packet is gone, however the run
  // ended.
  std::vector<DirectoryEntry> entries;
  if (t.fs.ListDirectory(kPacketDir, &entries) == kOk) {
    for (const DirectoryEntry& entry : entries) {
      if (entry.directory) Fail("the run's own directory is left beside the packet");
    }
  }
  for (const std::string& name : t.fs.List(kPacketDir)) {
    const std::string upper = UpperCased(name);
    const std::string ext = upper.size() >= 4 ? upper.substr(upper.size() - 4) : "";
    if (!(before.contains(upper) || ext == ".SET" || ext == ".TWY" || ext == ".LCK")) {
      std::fprintf(stderr, "packet directory file: %s\n", name.c_str());
      Fail("the packet directory gets only the settings file, the database archive and the lock");
    }
    if (!before.contains(upper) && EndsWith(upper, kSettingsTempExtension)) {
      std::fprintf(stderr, "packet directory file: %s\n", name.c_str());
      Fail("no pending file is left beside the packet");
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
