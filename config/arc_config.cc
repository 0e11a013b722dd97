#include "config/arc_config.h"

#include <array>
#include <optional>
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

// The order is the file format: index i here pairs with kDescriptions[i] and the i-th value line.
// Moving a row makes existing files load into the wrong members.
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

// Reads the file at `path` into `config`; false, `config` unchanged, when it
// cannot be read.
bool ReadConfigFile(Env& env, ArcConfig& config, const std::string& path) {
  std::vector<std::string> values;
  if (!ReadValueLines(env.fs, path, kLengths, &values)) return false;
  for (std::size_t i = 0; i < values.size(); ++i) config.*kFields[i].member = values[i];
  return true;
}

// True when a search finds no ordinary file at `path`. A search that fails
// says nothing about a file that may well be there, the user's own, and that
// must never be written over.
bool Missing(Env& env, const std::string& path) {
  bool exists = false;
  return FileExists(env.fs, path, &exists) == kOk && !exists;
}

bool IsAbsolute(const std::optional<std::string>& path) {
  return path.has_value() && !path->empty() && path->front() == '/';
}

// Creates `dir` (ending in "/") and each directory above it that is missing.
Status MakeDirectories(FileSystem& fs, const std::string& dir) {
  std::vector<std::string> levels;  // "/a/", "/a/b/", ...
  for (std::size_t slash = dir.find('/', 1); slash != std::string::npos;
       slash = dir.find('/', slash + 1)) {
    levels.push_back(dir.substr(0, slash + 1));
  }
  std::size_t missing = levels.size();
  DirectoryId id;
  while (missing > 0 && fs.GetDirectoryId(levels[missing - 1], &id) != kOk) --missing;
  for (; missing < levels.size(); ++missing) {
    RETURN_IF_ERROR(fs.MakeDirectory(levels[missing]));
  }
  return kOk;
}

}  // namespace

ArcConfig DefaultArcConfig() {
  ArcConfig config;
  config.DatabaseExt = ".TWY";
  config.DummyPackFile = "PACKED";
  config.ZipUnpacker = "unzip -joq %1 -d %2.";
  config.ArjUnpacker = "arj e -y -i -+ %1 %2";
  config.LhaUnpacker = "lhasa xfiqw=%2. %1";
  // PACKED repeats the DummyPackFile default as plain text, so a change to one needs the other.
  config.DefaultPacker = "zip -jq %1 %2PACKED";
  config.DatabasePacker = "zip -j0qr %1 %2. -x *SLMR.$$$ *OLX.$$$";
  return config;
}

void WriteDefaultArcConfig(Env& env, const std::string& config_path) {
  const ArcConfig defaults = DefaultArcConfig();
  std::vector<std::string> values;
  for (const Field& field : kFields) values.push_back(defaults.*field.member);
  // A file that cannot be written is found missing by the read after it,
  // which leaves the built-in values.
  WriteValueLines(env.fs, config_path, ChangeExtension(config_path, kTempExtension),
                  kDescriptions, values)
      .IgnoreError();
}

std::string UserArcConfigPath(Env& env) {
  std::string dir;
  if (const auto xdg = env.environment.Get("XDG_CONFIG_HOME"); IsAbsolute(xdg)) {
    dir = *xdg;
  } else if (const auto home = env.environment.Get("HOME"); IsAbsolute(home)) {
    dir = *home;
    if (dir.back() != '/') dir += '/';
    dir += ".config";
  } else {
    return "";
  }
  if (dir.back() != '/') dir += '/';
  return dir + "tarnway/tarnway.CFG";
}

std::string LoadArcConfig(Env& env, ArcConfig& config) {
  const std::string user = UserArcConfigPath(env);
  if (!user.empty() && ReadConfigFile(env, config, user)) return user;
  if (ReadConfigFile(env, config, kSystemArcConfigPath)) return kSystemArcConfigPath;
  // A file that is there but cannot be read is left alone.
  if (!user.empty() && Missing(env, user) && Missing(env, kSystemArcConfigPath)) {
    // A directory that cannot be made leaves the built-in values, as a file
    // that cannot be written does.
    MakeDirectories(env.fs, DirectoryOf(user)).IgnoreError();
    WriteDefaultArcConfig(env, user);
    if (ReadConfigFile(env, config, user)) return user;
  }
  config = DefaultArcConfig();
  return "";
}

}  // namespace tarnway
