// The program configuration: the database extension, the dummy marker file
// and the archiver command lines, read from the file beside the executable or
// from the user's own.
#pragma once

#include <cstddef>
#include <string>

#include "platform/env.h"

namespace tarnway {

struct ArcConfig {
  std::string DatabaseExt;     // at most 4 characters, dot included
  std::string DummyPackFile;   // at most 12
  std::string ZipUnpacker;     // each command line at most 80
  std::string ArjUnpacker;
  std::string LhaUnpacker;
  std::string DefaultPacker;   // adds the dummy file to the packet
  std::string DatabasePacker;  // packs the work directory
};

inline constexpr std::size_t kDatabaseExtLength = 4;
inline constexpr std::size_t kDummyPackFileLength = 12;
inline constexpr std::size_t kCommandLineLength = 80;

// The built-in values, which name Debian's archivers. They are what a new
// configuration file holds, and what the run uses when the file can be
// neither read nor created.
ArcConfig DefaultArcConfig();

// The configuration file: the executable's own path with its extension
// replaced by ".CFG".
std::string ArcConfigPath(Env& env);

// The user's configuration file, for a tool installed where its user cannot
// write: the configuration file's own name (`name`) in the directory
// "tarnway" of $XDG_CONFIG_HOME, or of $HOME/.config when XDG_CONFIG_HOME is
// not an absolute path; "" when HOME is not one either.
std::string UserArcConfigPath(Env& env, const std::string& name);

// Fills `config` for a run from the first configuration file that can be
// used: the one beside the executable (ArcConfigPath) when it exists or can
// be created, else the user's (UserArcConfigPath), created with its
// directories when missing; else the built-in values. Returns the path of
// the file read, "" for the built-in values. Nothing is reported.
std::string LoadArcConfig(Env& env, ArcConfig& config);

// Fills `config` from the 14-line file at `config_path`, writing the default
// file first when there is no ordinary file of that name. Value lines are
// taken verbatim and cut to their field's length; a missing line gives an
// empty value. A read error ends the reading: the fields after it keep what
// `config` held. When the file cannot be opened, `config` gets the built-in
// values. Nothing is reported.
void ReadArcConfig(Env& env, ArcConfig& config, const std::string& config_path);

// Creates or replaces the file with the 14 default lines; errors are
// ignored. The file is written under a temporary name beside it first.
void WriteDefaultArcConfig(Env& env, const std::string& config_path);

}  // namespace tarnway
