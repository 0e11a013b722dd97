// The process entry, apart from the host it runs on: what the tool does with
// its command line.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/env.h"

namespace tarnway {

// What a command line asks for: the archive and the work directory, or an
// option. Until "--", which ends the options, an argument that begins with
// "-" (and is more than "-") is an option: "--help" or "-h", "--version", and
// no other; an archive or a directory whose name begins with "-" comes after
// "--" or as "./-name". As the first argument, "--compress COMMAND ARCHIVE
// FILE..." makes the tool the reader's compress command (reader_compress.h),
// the rest of the line its own. An unknown option, more arguments than an
// archive and a work directory, or a --compress short of its files, is a
// usage error.
struct Invocation {
  enum class Kind { kNothing, kUsage, kVersion, kArchive, kCompress, kUsageError };
  Kind kind = Kind::kNothing;
  std::string archive;
  std::string work_dir;            // "" when absent
  std::string command;             // kCompress: the reader's own command
  std::vector<std::string> files;  // kCompress: the files to add
  std::string problem;             // kUsageError: what is wrong with the command line
};

// The exit code of a usage error, as the tools of the host give it.
inline constexpr int kUsageErrorExitCode = 2;

Invocation ReadCommandLine(int argc, const char* const* argv);

// The answers to --help and --version.
std::string UsageText();
std::string VersionText();

// Writes text to standard output; false when it could not be written whole.
using StandardOutput = std::function<bool(std::string_view)>;

// With no argument at all, returns 0 and writes nothing. --help and --version
// write their answer to standard output and return 0. --compress adds the
// files to the archive as the reader's compress command, without a banner.
// A usage error is said on standard error with the usage lines and returns
// 2. Otherwise writes the start-up banner to the console and handles the
// archive with the work directory. Returns the process's exit code: 0, or
// the low 8 bits of the status of the step that failed (a console that
// cannot be written among them), which one line on the diagnostic stream
// names.
int RunTarnway(Env& env, int argc, const char* const* argv,
               const StandardOutput& standard_output);

}  // namespace tarnway
