#include "config/arc_config.h"

#include <array>
#include <memory>
#include <vector>

#include "common/file_helpers.h"
#include "common/text_file.h"
#include "config/text_file_replace.h"

namespace tarnway {

namespace {

// The temporary name a new configuration file is written under.
constexpr const char* kTempExtension = ".$CF";

// Description lines, before each value line; never interpreted.
constexpr std::array<const char*, 7> kDescriptions = {
    "[1] Database extension.",
    "[2] Dummy pack file.",
    "[3] zip unpacker and command line.",
    "[4] Arj unpacker and command line.",
    "[5] Lha unpacker and command line.",
    "[6] Default packer and command line. For adding dummy file.",
    "[7] Database packer and command line.",
};

struct Field {
  std::string ArcConfig::*member;
  std::size_t length;
};

constexpr std::array<Field, 7> kFields = {{
    {&ArcConfig::DatabaseExt, kDatabaseExtLength},
    {&ArcConfig::DummyPackFile, kDummyPackFileLength},
    {&ArcConfig::ZipUnpacker, kCommandLineLength},
    {&ArcConfig::ArjUnpacker, kCommandLineLength},
    {&ArcConfig::LhaUnpacker, kCommandLineLength},
    {&ArcConfig::DefaultPacker, kCommandLineLength},
    {&ArcConfig::DatabasePacker, kCommandLineLength},
}};

}  // namespace

ArcConfig DefaultArcConfig() {
  ArcConfig config;
  config.DatabaseExt = ".TWY";
  config.DummyPackFile = "PACKED";
  config.ZipUnpacker = "unzip -joq %1 -d %2.";
  config.ArjUnpacker = "arj e -y -i -+ %1 %2";
  config.LhaUnpacker = "lhasa xfiqw=%2. %1";
  config.DefaultPacker = "zip -jq %1 %2PACKED";
  config.DatabasePacker = "zip -j0qr %1 %2. -x *SLMR.$$$ *OLX.$$$";
  return config;
}

std::string ArcConfigPath(Env& env) {
  return ChangeExtension(env.environment.ExecutablePath(), ".CFG");
}

void WriteDefaultArcConfig(Env& env, const std::string& config_path) {
  const ArcConfig defaults = DefaultArcConfig();
  std::vector<std::string> lines;
  lines.reserve(2 * kFields.size());
  for (std::size_t i = 0; i < kFields.size(); ++i) {
    lines.emplace_back(kDescriptions[i]);
    lines.push_back(defaults.*kFields[i].member);
  }
  ReplaceTextFile(env.fs, config_path, ChangeExtension(config_path, kTempExtension), lines)
      .IgnoreError();
}

void ReadArcConfig(Env& env, ArcConfig& config, const std::string& config_path) {
  if (!FileExists(env.fs, config_path)) WriteDefaultArcConfig(env, config_path);

  std::unique_ptr<File> file;
  if (env.fs.Open(config_path, OpenMode::kRead, &file) != kOk) {
    config = DefaultArcConfig();
    return;
  }
  TextReader reader(*file);
  std::string line;
  for (const Field& field : kFields) {
    reader.ReadLine(&line);  // the description
    reader.ReadLine(&line, field.length);
    // A read error keeps the fields read so far; a missing line is empty.
    if (reader.status() != kOk) break;
    config.*field.member = line;
  }
  file->Close().IgnoreError();
}

}  // namespace tarnway
