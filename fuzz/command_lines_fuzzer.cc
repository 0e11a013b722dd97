// The archiver command lines of a configuration file as a user may have
// edited it, filled with an archive and a work directory and run through the
// program search. Input: the configuration file, the archive, the work
// directory, PATH, and the archive's first bytes.
//
// Properties: every command line splits and fills as the rules written out
// here a second time say; the program run is the one the line names, looked
// for in the absolute directories of PATH only, and gets the filled words.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "archive/archive_kind.h"
#include "archive/archiver_commands.h"
#include "archive/command_line.h"
#include "archive/plain_unpack.h"
#include "common/text.h"
#include "config/arc_config.h"
#include "fuzz/fuzz_input.h"
#include "platform/ascii_case.h"
#include "platform/testing/test_env.h"

namespace tarnway::fuzz {
namespace {

std::string Value(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return (text.starts_with('-') ? "./" : "") + std::string(text);
}

CommandLine Reference(const std::string& line, const std::string& archive,
                      const std::string& work_dir) {
  CommandLine command;
  const std::size_t blank = line.find(' ');
  const std::string rest = blank == std::string::npos ? line : line.substr(blank + 1);
  if (blank != std::string::npos) command.program = line.substr(0, blank);
  std::string word;
  for (std::size_t i = 0; i <= rest.size(); ++i) {
    if (i == rest.size() || rest[i] == ' ') {
      if (!word.empty()) command.args.push_back(word);
      word.clear();
    } else if (rest[i] == '%' && i + 1 < rest.size() && (rest[i + 1] == '1' || rest[i + 1] == '2')) {
      word += Value(rest[i + 1] == '1' ? archive : work_dir);
      ++i;
    } else {
      word += rest[i];
    }
  }
  return command;
}

void Run(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::string> parts = SplitFiles(data, size, 5);
  TestEnv t;
  for (const char* dir : {"/cfg/", "/cfg/tarnway/", "pk/", "w/", "/usr/bin/", "/opt/arc/", "bin/"}) {
    t.fs.AddDirectory(dir);
  }
  for (const char* program : {"/usr/bin/unzip", "/usr/bin/zip", "/usr/bin/arj",
                              "/opt/arc/lhasa", "bin/unzip", "bin/zip", "bin/lhasa"}) {
    t.fs.WriteFile(program, "");
  }
  t.fs.SetExecutable("/opt/arc/lhasa", false);
  // The user's configuration file, read as a run reads it.
  t.environment.Set("XDG_CONFIG_HOME", "/cfg");
  t.fs.WriteFile("/cfg/tarnway/tarnway.CFG", parts[0]);
  ArcConfig config;
  LoadArcConfig(t.env, config);

  const std::string archive = parts.size() > 1 ? parts[1].substr(0, 300) : "pk/DEMO.QWK";
  const std::string work_dir = parts.size() > 2 ? parts[2].substr(0, 300) : "w/";
  t.environment.Set("PATH", parts.size() > 3 ? parts[3].substr(0, 300) : "/usr/bin:bin");
  const std::string first_bytes = parts.size() > 4 ? parts[4] : "PK\x03\x04\x14";

  const std::string* const lines[] = {&config.ZipUnpacker, &config.ArjUnpacker,
                                      &config.LhaUnpacker, &config.DefaultPacker,
                                      &config.DatabasePacker};
  for (const std::string* line : lines) {
    const CommandLine built = BuildCommandLine(*line, archive, work_dir);
    const CommandLine expected = Reference(*line, archive, work_dir);
    Check(built.program == expected.program && built.args == expected.args,
          "a command line splits and fills as the rules say");
    for (const std::string& arg : built.args) Check(!arg.empty(), "no word is empty");
  }
  // Whether the archive would only be unpacked: its own name alone counts,
  // after the last of the separators a path may hold.
  const std::string own = UpperCased(archive.substr(archive.find_last_of("/\\:") + 1));
  const std::string ext = UpperCased(config.DatabaseExt);
  Check(IsPlainUnpack(config, archive) ==
            (own.find(".REP") != std::string::npos || own.find(ext) != std::string::npos),
        "only the archive's own name tells a plain unpack");

  // The programs the archivers run as: found in an absolute directory of
  // PATH when the line names them bare, and given the filled words.
  t.fs.WriteFile("pk/ARCHIVE", first_bytes);
  auto check_calls = [&t](const std::string& line, const std::string& archive_value) {
    const CommandLine expected = Reference(line, archive_value, "w/");
    for (const RecordingRunner::Call& call : t.runner.calls()) {
      Check(call.args == expected.args, "the program gets the filled words");
      if (expected.program.find('/') != std::string::npos) {
        Check(call.program == expected.program, "a program named with a directory is run so");
      } else {
        Check(call.program.starts_with('/') && call.program.ends_with("/" + expected.program),
              "a bare program is found in an absolute directory of PATH");
      }
    }
  };
  const Status unpacked = UnpackArchive(t.env, config, "pk/ARCHIVE", "w/");
  const ArchiveKind kind = DetectArchiveKind(t.env, "pk/ARCHIVE");
  if (kind == ArchiveKind::kZip || kind == ArchiveKind::kArj || kind == ArchiveKind::kLha) {
    const std::string& line = kind == ArchiveKind::kZip   ? config.ZipUnpacker
                              : kind == ArchiveKind::kArj ? config.ArjUnpacker
                                                          : config.LhaUnpacker;
    check_calls(line, "pk/ARCHIVE");
    Check(!t.runner.calls().empty() || unpacked != kOk, "an unpacker not run fails the unpack");
  } else {
    Check(unpacked == kNoUnpacker && t.runner.calls().empty(), "no unpacker takes the archive");
  }
  t.runner = RecordingRunner();
  PackDatabase(t.env, config, "pk/FUZZ.TWY.NEW ", "w/").IgnoreError();
  check_calls(config.DatabasePacker, "pk/FUZZ.TWY.NEW ");
  t.runner = RecordingRunner();
  AddDummyToPacket(t.env, config, "pk/FUZZ.TWY.NEW ", "w/").IgnoreError();
  check_calls(config.DefaultPacker, "pk/FUZZ.TWY.NEW ");
}

}  // namespace
}  // namespace tarnway::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return tarnway::fuzz::RunInput(tarnway::fuzz::Run, data, size);
}
