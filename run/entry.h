// The process entry, apart from the host it runs on: what the tool does with
// its command line.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/env.h"

namespace tarnway {

// What a command line asks for. Only the first argument can be an option:
// "--help" or "-h", "--version", "--compress COMMAND ARCHIVE FILE..." (the
// reader's compress command: reader_compress.h), or "--", which ends the
// options so that the next argument is the archive whatever it looks like.
// Every other first argument is the archive.
struct Invocation {
  enum class Kind { kNothing, kUsage, kVersion, kArchive, kCompress, kCompressUsage };
  Kind kind = Kind::kNothing;
  std::string archive;
  std::string work_dir;  // "" when absent
  std::string command;             // kCompress: the reader's own command
  std::vector<std::string> files;  // kCompress: the files to add
};

Invocation ReadCommandLine(int argc, const char* const* argv);

// The answers to --help and --version.
std::string UsageText();
std::string VersionText();

// Writes text to standard output; false when it could not be written whole.
using StandardOutput = std::function<bool(std::string_view)>;

// With no argument at all, returns 0 and writes nothing. --help and --version
// write their answer to standard output and return 0. --compress adds the
// files to the archive as the reader's compress command, without a banner;
// with too few arguments it says so on standard error and returns 2.
// Otherwise writes the start-up banner to the console and handles the
// archive with the work directory. Returns the process's exit code: 0, or
// the low 8 bits of the status of the step that failed (a console that
// cannot be written among them), which one line on the diagnostic stream
// names.
int RunTarnway(Env& env, int argc, const char* const* argv,
               const StandardOutput& standard_output);

}  // namespace tarnway
