/*
 * Turns the command line into an Invocation and acts on it, yielding the process's exit status.
 * ReadCommandLine only parses: a bad command line comes back as a kind with a problem text, and
 * nothing is printed there. RunTarnway then prints help or version text through the caller's
 * StandardOutput, sends a usage problem to the console's diagnostics, or hands over to
 * RunReaderCompress or ProcessArchive. It writes the banner on the archive path only.
 */
#include "run/entry.h"

#include <string>
#include <string_view>
#include <vector>

#include "run/banner.h"
#include "run/failure_line.h"
#include "run/process_archive.h"
#include "run/reader_compress.h"

#ifndef TARNWAY_VERSION
#error "the build defines TARNWAY_VERSION"
#endif

namespace tarnway {

Invocation ReadCommandLine(int argc, const char* const* argv) {
  Invocation invocation;
  // Recognised as the first argument only, since what follows belongs to the wrapped command; file
  // names beginning with - thus pass through unexamined. In any later place it is an unknown
  // option.
  if (argc > 1 && std::string_view(argv[1]) == "--compress") {
    // Five is the least: the program, --compress, the command, the archive and one file.
    if (argc < 5) {
      invocation.kind = Invocation::Kind::kUsageError;
      invocation.problem = "--compress needs the command, the archive and the files to add";
      return invocation;
    }
    invocation.kind = Invocation::Kind::kCompress;
    invocation.command = argv[2];
    invocation.archive = argv[3];
    invocation.files.assign(argv + 4, argv + argc);
    return invocation;
  }
  std::vector<std::string> operands;
  bool options_ended = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    // A lone - is an operand, and after -- everything is: "-- -A.QWK W" gives the archive "-A.QWK"
    // and the work directory "W". Options are also accepted behind operands.
    if (!options_ended && arg.size() > 1 && arg.front() == '-') {
      if (arg == "--") {
        options_ended = true;
      } else if (arg == "--help" || arg == "-h") {
        // Returns at once, so whatever follows is not checked; an unknown option standing earlier
        // has already won.
        invocation.kind = Invocation::Kind::kUsage;
        return invocation;
      } else if (arg == "--version") {
        invocation.kind = Invocation::Kind::kVersion;
        return invocation;
      } else {
        invocation.kind = Invocation::Kind::kUsageError;
        invocation.problem = "unknown option " + std::string(arg) +
                             " (an archive whose name begins with - goes after --)";
        return invocation;
      }
      continue;
    }
    operands.emplace_back(arg);
  }
  // Counted after the loop, so --help still works behind too many operands. With no operands at
  // all, the kind keeps the default of Invocation.
  if (operands.size() > 2) {
    invocation.kind = Invocation::Kind::kUsageError;
    invocation.problem = "too many arguments: an archive and a work directory at most";
  } else if (!operands.empty()) {
    invocation.kind = Invocation::Kind::kArchive;
    invocation.archive = operands[0];
    if (operands.size() == 2) invocation.work_dir = operands[1];
  }
  return invocation;
}

// The first blank line has a second use: RunTarnway cuts the text there to show the synopsis alone
// after a usage error.
std::string UsageText() {
  return "Usage: tarnway [--] ARCHIVE [WORKDIR]\n"
         "       tarnway --compress COMMAND ARCHIVE FILE...\n"
         "       tarnway --help | --version\n"
         "\n"
         "Opens ARCHIVE for an offline mail reader, which calls tarnway where it\n"
         "would call its unarchiver, and unpacks it into WORKDIR (the current\n"
         "directory when absent). A reply packet (a name containing .REP) or a\n"
         "stored database archive (BBSID.TWY) is only unpacked. A new QWK packet is\n"
         "merged into the message database that tarnway keeps for its BBS beside\n"
         "the packet, and the reader is shown the whole base.\n"
         "\n"
         "As the reader's compress command (--compress 'zip -jkq'), tarnway keeps\n"
         "the read marks that the reader adds to an imported packet or the stored\n"
         "base in the stored base, and runs COMMAND ARCHIVE FILE... for all else.\n"
         "\n"
         "  -h, --help     show this help and exit\n"
         "      --version  show the version and exit\n"
         "      --compress COMMAND\n"
         "                 act as the reader's compress command COMMAND\n"
         "      --         end the options: the next argument is the archive\n"
         "\n"
         "The archiver command lines are read from the user's configuration file,\n"
         "$XDG_CONFIG_HOME/tarnway/tarnway.CFG (~/.config/tarnway/tarnway.CFG),\n"
         "else from the system's, /etc/tarnway/tarnway.CFG; with neither, the\n"
         "user's is made with the defaults. The settings of a BBS are kept in\n"
         "BBSID.SET beside its packets.\n"
         "\n"
         "Exit code 0 means done; 2 a usage error or a missing archive; any other\n"
         "is the status of the failing step.\n"
         "See tarnway(1).\n";
}

// TARNWAY_VERSION must be a string literal, as it is joined to its neighbours by literal
// concatenation.
std::string VersionText() { return "tarnway " TARNWAY_VERSION "\n"; }

namespace {

// A failed write gives a nonzero status, so a script that redirects the help or version text can
// notice the loss.
int Answer(Env& env, const StandardOutput& standard_output, const std::string& text) {
  if (standard_output(text)) return 0;
  env.console.Diagnostic("tarnway: writing to standard output failed");
  return kDiskWriteError.code();
}

}  // namespace

int RunTarnway(Env& env, int argc, const char* const* argv,
               const StandardOutput& standard_output) {
  const Invocation invocation = ReadCommandLine(argc, argv);
  switch (invocation.kind) {
    case Invocation::Kind::kNothing: return 0;
    case Invocation::Kind::kUsage: return Answer(env, standard_output, UsageText());
    case Invocation::Kind::kVersion: return Answer(env, standard_output, VersionText());
    case Invocation::Kind::kUsageError: {
      env.console.Diagnostic("tarnway: " + invocation.problem);
      const std::string usage = UsageText();
      // Keeps the three synopsis lines, up to but without the blank line that ends them.
      env.console.Diagnostic(usage.substr(0, usage.find("\n\n")));
      return kUsageErrorExitCode;
    }
    case Invocation::Kind::kCompress:
      return RunReaderCompress(env, invocation.command, invocation.archive, invocation.files);
    case Invocation::Kind::kArchive: break;
  }
  // The process keeps the low 8 bits of the status: -1 leaves as 255.
  if (const Status status = WriteBanner(env.console); !status.ok()) {
    // The run stops here, before ProcessArchive has been called for the archive.
    env.console.Diagnostic(FailureLine("writing the banner to the console", status));
    return status.code() & 0xFF;
  }
  return ProcessArchive(env, invocation.archive, invocation.work_dir).code() & 0xFF;
}

}  // namespace tarnway
