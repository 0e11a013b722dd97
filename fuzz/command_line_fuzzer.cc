// The tool's command line: the arguments a reader or a user gives, each
// ended by a NUL byte in the input, the first one the program's own name.
// The run they ask for goes on the doubles of the host, with no archiver.
//
// Properties: the command line asks for what the rules written out here a
// second time say; --help and --version answer on standard output and change
// nothing; a usage error fails with 2 and runs nothing; no run ends with a
// code outside 0 to 255.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "platform/testing/test_env.h"
#include "run/entry.h"

namespace tarnway::fuzz {
namespace {

// What the command line asks for, by the rules written out a second time:
// "--compress" first takes the reader's command, the archive and at least
// one file; otherwise, until "--", an argument of two characters or more that
// begins with "-" is an option (--help or -h, --version, or a usage error),
// and the others are the archive and the work directory, two at most.
Invocation Expected(const std::vector<std::string>& args) {
  using Kind = Invocation::Kind;
  Invocation expected;
  if (args.size() > 1 && args[1] == "--compress") {
    if (args.size() < 5) {
      expected.kind = Kind::kUsageError;
      return expected;
    }
    expected.kind = Kind::kCompress;
    expected.command = args[2];
    expected.archive = args[3];
    expected.files.assign(args.begin() + 4, args.end());
    return expected;
  }
  std::vector<std::string> operands;
  bool ended = false;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (!ended && arg.size() > 1 && arg[0] == '-') {
      if (arg == "--") {
        ended = true;
        continue;
      }
      expected.kind = arg == "--help" || arg == "-h" ? Kind::kUsage
                      : arg == "--version"           ? Kind::kVersion
                                                     : Kind::kUsageError;
      return expected;
    }
    operands.push_back(arg);
  }
  if (operands.size() > 2) {
    expected.kind = Kind::kUsageError;
  } else if (!operands.empty()) {
    expected.kind = Kind::kArchive;
    expected.archive = operands[0];
    if (operands.size() == 2) expected.work_dir = operands[1];
  }
  return expected;
}

void Run(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> args;
  std::string arg;
  for (std::size_t i = 0; i < size && args.size() < 8; ++i) {
    if (data[i] == 0) {
      args.push_back(arg);
      arg.clear();
    } else {
      arg += static_cast<char>(data[i]);
    }
  }
  if (!arg.empty() && args.size() < 8) args.push_back(arg);
  if (args.empty()) args.push_back("tarnway");
  std::vector<const char*> argv;
  for (const std::string& a : args) argv.push_back(a.c_str());
  argv.push_back(nullptr);
  const int argc = static_cast<int>(args.size());

  const Invocation invocation = ReadCommandLine(argc, argv.data());
  using Kind = Invocation::Kind;
  Invocation expected = Expected(args);
  Check(invocation.kind == expected.kind, "the command line asks for what the rules say");
  if (expected.kind == Kind::kArchive) {
    Check(invocation.archive == expected.archive && invocation.work_dir == expected.work_dir,
          "the archive and the work directory are the arguments that are no option");
  }
  if (expected.kind == Kind::kCompress) {
    Check(invocation.command == expected.command && invocation.archive == expected.archive &&
              invocation.files == expected.files,
          "--compress takes the reader's command, the archive and the files");
  }

  TestEnv t;
  t.fs.AddDirectory("pk/");
  t.fs.AddDirectory("w/");
  t.fs.WriteFile("pk/DEMO.QWK", std::string("PK\x03\x04", 4) + "packet");
  std::string standard_output;
  const int code = RunTarnway(t.env, argc, argv.data(), [&](std::string_view text) {
    standard_output += text;
    return true;
  });
  Check(code >= 0 && code <= 255, "the exit code is a process's");
  switch (invocation.kind) {
    case Kind::kNothing:
      Check(code == 0 && standard_output.empty() && t.console.output().empty(),
            "no archive: nothing is done");
      break;
    case Kind::kUsage:
    case Kind::kVersion:
      Check(code == 0 &&
                standard_output == (invocation.kind == Kind::kUsage ? UsageText() : VersionText()) &&
                t.console.output().empty() && t.runner.calls().empty(),
            "the answer goes to standard output and nothing else is done");
      break;
    case Kind::kArchive:
      Check(standard_output.empty(), "a run writes nothing to standard output");
      break;
    case Kind::kUsageError:
      Check(code == kUsageErrorExitCode && standard_output.empty() &&
                t.console.output().empty() && t.runner.calls().empty(),
            "a usage error fails with 2, says so on the diagnostic stream and runs nothing");
      break;
    case Kind::kCompress:
      Check(standard_output.empty() && t.console.output().empty(),
            "the reader's compress command writes nothing to the reader's screen");
      break;
  }
}

}  // namespace
}  // namespace tarnway::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return tarnway::fuzz::RunInput(tarnway::fuzz::Run, data, size);
}
