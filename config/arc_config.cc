#include "config/arc_config.h"

#include <array>
#include <vector>

#include "common/file_helpers.h"
#include "config/value_lines.h"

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

constexpr std::array<std::size_t, kFields.size()> kLengths = [] {
  std::array<std::size_t, kFields.size()> lengths{};
  for (std::size_t i = 0; i < kFields.size(); ++i) lengths[i] = kFields[i].length;
  return lengths;
}();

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
  std::vector<std::string> values;
  for (const Field& field : kFields) values.push_back(defaults.*field.member);
  WriteValueLines(env.fs, config_path, ChangeExtension(config_path, kTempExtension),
                  kDescriptions, values)
      .IgnoreError();
}

void ReadArcConfig(Env& env, ArcConfig& config, const std::string& config_path) {
  if (!FileExists(env.fs, config_path)) WriteDefaultArcConfig(env, config_path);

  std::vector<std::string> values;
  if (!ReadValueLines(env.fs, config_path, kLengths, &values)) {
    config = DefaultArcConfig();
    return;
  }
  for (std::size_t i = 0; i < values.size(); ++i) config.*kFields[i].member = values[i];
}

}  // namespace tarnway
