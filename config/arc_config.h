// The program configuration: the database extension, the dummy marker file
// and the archiver command lines, read from the user's own configuration file
// or the system's.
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
// configuration file holds, and what the run uses when no file can be read.
ArcConfig DefaultArcConfig();

// The system-wide configuration file, which the package installs with the
// built-in values (config/tarnway.CFG) for the administrator to edit.
inline constexpr const char* kSystemArcConfigPath = "/etc/tarnway/tarnway.CFG";

// The user's configuration file: tarnway/tarnway.CFG in $XDG_CONFIG_HOME, or
// in $HOME/.config when XDG_CONFIG_HOME is not an absolute path; "" when HOME
// is not one either.
std::string UserArcConfigPath(Env& env);

// Fills `config` for a run and returns the path of the file it was read from
// ("" for the built-in values):
//   1. the user's file, when it can be read;
//   2. else the system-wide file, when it can be read;
//   3. else, when neither is there, the user's file, created with the
//      built-in values (and its directories where missing) for the user to
//      edit;
//   4. else the built-in values.
// Nothing else is ever written: an installed tool's own directory (/usr/bin)
// is no place for a user's file, whoever runs it. Nothing is reported.
//
// A file holds 14 lines, a description and a value for each field. Value
// lines are taken verbatim and cut to their field's length; a missing line
// gives an empty value. A read error ends the reading: the fields after it
// keep what `config` held.
std::string LoadArcConfig(Env& env, ArcConfig& config);

// Creates or replaces the file with the 14 default lines; errors are
// ignored. The file is written under a temporary name beside it first.
void WriteDefaultArcConfig(Env& env, const std::string& config_path);

}  // namespace tarnway
