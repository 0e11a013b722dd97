// The tool's command line: the arguments a reader or a user gives, each
// ended by a NUL byte in the input, the first one the program's own name.
// The run they ask for goes on the doubles of the host, with no archiver.
//
// Properties: only the first argument can be an option, "--" ends the
// options, the archive and the work directory are the arguments after
// them; --compress takes the reader's command, the archive and the files
// after it, and fails with 2 without them; --help and --version answer on
// standard output and change nothing; no run ends with a code outside 0 to
// 255.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "platform/testing/test_env.h"
#include "run/entry.h"

namespace tarnway::fuzz {
namespace {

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
  const std::string first = argc > 1 ? args[1] : "";
  const int skip = first == "--" ? 2 : 1;
  if (first == "--compress") {
    if (argc < 5) {
      Check(invocation.kind == Kind::kCompressUsage, "--compress without its arguments asks for them");
    } else {
      Check(invocation.kind == Kind::kCompress && invocation.command == args[2] &&
                invocation.archive == args[3] &&
                invocation.files == std::vector<std::string>(args.begin() + 4, args.end()),
            "--compress takes the reader's command, the archive and the files");
    }
  } else if (first == "--help" || first == "-h") {
    Check(invocation.kind == Kind::kUsage, "--help asks for the usage");
  } else if (first == "--version") {
    Check(invocation.kind == Kind::kVersion, "--version asks for the version");
  } else if (argc <= skip) {
    Check(invocation.kind == Kind::kNothing, "no archive asks for nothing");
  } else {
    Check(invocation.kind == Kind::kArchive && invocation.archive == args[skip] &&
              invocation.work_dir == (argc > skip + 1 ? args[skip + 1] : ""),
          "the archive and the work directory follow the options");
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
    case Kind::kCompressUsage:
      Check(code == 2 && standard_output.empty() && t.runner.calls().empty(),
            "--compress without its arguments fails with 2 and runs nothing");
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
