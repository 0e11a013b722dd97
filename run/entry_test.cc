/*
 * Checks what the tool does with a command line, at two levels. The first tests call
 * ReadCommandLine and RunTarnway in process, with a TestEnv that records what reaches the console,
 * what reaches the diagnostic stream and which programs were run. The BinaryTest cases start the
 * built binary in a child process and judge it by its exit status and its streams, through pipes
 * or on a terminal. Both levels take the expected banner from the code that writes it, so its
 * wording is not repeated here.
 */
#include "run/entry.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string_view>
#include <utility>
#include <string>
#include <vector>

#include "platform/testing/child_process.h"
#include "platform/testing/fake_console.h"
#include "platform/testing/temp_dir.h"
#include "platform/testing/test_env.h"
#include "run/banner.h"

namespace tarnway {
namespace {

// Gets the expected text from WriteBanner itself, so that a new wording of the banner needs no
// change in the tests that compare with it.
std::string Banner() {
  FakeConsole console;
  EXPECT_EQ(WriteBanner(console), kOk);
  return console.output();
}

// A terminal in its usual output mode sends "\r\n" for each "\n", so text read back from one has
// to be compared in this form: "a\nb\n" becomes "a\r\nb\r\n".
std::string WithCrLf(const std::string& text) {
  std::string result;
  for (char c : text) {
    if (c == '\n') result += '\r';
    result += c;
  }
  return result;
}

// The pointers borrow from `args`, which must outlive the result and stay unchanged. The closing
// null, as in main's argv, makes the result one longer than argc, so callers pass args.size() as
// the count; empty `args` give argc 0 and a lone null.
std::vector<const char*> Argv(const std::vector<std::string>& args) {
  std::vector<const char*> argv;
  for (const std::string& arg : args) argv.push_back(arg.c_str());
  argv.push_back(nullptr);
  return argv;
}

// Runs with `args`; what goes to standard output lands in `*out`.
int RunWithArgs(TestEnv& test, const std::vector<std::string>& args,
                std::string* out = nullptr) {
  const std::vector<const char*> argv = Argv(args);
  return RunTarnway(test.env, static_cast<int>(args.size()), argv.data(),
                    [out](std::string_view text) {
                      // Without `out` the text is dropped, yet the write still counts as done;
                      // returning false would turn the run into a write error.
                      if (out != nullptr) *out += text;
                      return true;
                    });
}

TEST(ReadCommandLine, OptionsUntilTheEndOfOptionsAndAtMostTwoArguments) {
  using Kind = Invocation::Kind;
  struct Case {
    std::vector<std::string> args;
    Kind kind;
    std::string archive;
    std::string work_dir;
    std::string problem;
  };
  const std::string unknown = " (an archive whose name begins with - goes after --)";
  const std::string too_many = "too many arguments: an archive and a work directory at most";
  // The archive and the work directory are expected only with kArchive: "DEMO.QWK" followed by
  // "--help" must leave the archive "", although it came first. In the last row an empty argument
  // is still an archive, so it is the kind, not an empty name, that tells kNothing from kArchive.
  const Case cases[] = {
      {{}, Kind::kNothing, "", "", ""},
      {{"tarnway"}, Kind::kNothing, "", "", ""},
      {{"tarnway", "--help"}, Kind::kUsage, "", "", ""},
      {{"tarnway", "-h", "WORK/"}, Kind::kUsage, "", "", ""},
      {{"tarnway", "DEMO.QWK", "--help"}, Kind::kUsage, "", "", ""},
      {{"tarnway", "--version"}, Kind::kVersion, "", "", ""},
      {{"tarnway", "DEMO.QWK"}, Kind::kArchive, "DEMO.QWK", "", ""},
      {{"tarnway", "DEMO.QWK", "WORK/"}, Kind::kArchive, "DEMO.QWK", "WORK/", ""},
      // An unknown option, or more than two arguments, is a usage error.
      {{"tarnway", "--frobnicate"}, Kind::kUsageError, "", "", "unknown option --frobnicate" + unknown},
      {{"tarnway", "-v"}, Kind::kUsageError, "", "", "unknown option -v" + unknown},
      {{"tarnway", "--HELP"}, Kind::kUsageError, "", "", "unknown option --HELP" + unknown},
      {{"tarnway", "DEMO.QWK", "-work"}, Kind::kUsageError, "", "", "unknown option -work" + unknown},
      {{"tarnway", "DEMO.QWK", "WORK/", "extra"}, Kind::kUsageError, "", "", too_many},
      {{"tarnway", "--", "A", "B", "C"}, Kind::kUsageError, "", "", too_many},
      // "--" ends the options; alone it leaves no archive, as no argument.
      {{"tarnway", "--"}, Kind::kNothing, "", "", ""},
      {{"tarnway", "--", "--help"}, Kind::kArchive, "--help", "", ""},
      {{"tarnway", "--", "-h", "--"}, Kind::kArchive, "-h", "--", ""},
      {{"tarnway", "DEMO.QWK", "--", "-work"}, Kind::kArchive, "DEMO.QWK", "-work", ""},
      // A name that merely holds a dash, or is one, is no option.
      {{"tarnway", "./-x.qwk"}, Kind::kArchive, "./-x.qwk", "", ""},
      {{"tarnway", "-"}, Kind::kArchive, "-", "", ""},
      {{"tarnway", ""}, Kind::kArchive, "", "", ""},
  };
  for (const Case& c : cases) {
    std::string shown;
    // The brackets make an empty argument visible: {"tarnway", ""} is shown as " [tarnway] []".
    for (const std::string& arg : c.args) shown += " [" + arg + "]";
    SCOPED_TRACE(shown);
    const std::vector<const char*> argv = Argv(c.args);
    const Invocation invocation = ReadCommandLine(static_cast<int>(c.args.size()), argv.data());
    EXPECT_EQ(invocation.kind, c.kind);
    EXPECT_EQ(invocation.archive, c.archive);
    EXPECT_EQ(invocation.work_dir, c.work_dir);
    EXPECT_EQ(invocation.problem, c.problem);
  }
}

// A usage error changes nothing: it says what is wrong and how the tool is
// called on standard error, and ends with 2.
TEST(RunTarnway, AUsageErrorShowsTheUsageOnStandardErrorAndEndsWith2) {
  TestEnv test;
  const std::vector<std::string> args = {"tarnway", "--frobnicate", "DEMO.QWK"};
  const std::vector<const char*> argv = Argv(args);
  std::string out;
  const int code = RunTarnway(test.env, static_cast<int>(args.size()), argv.data(),
                              [&out](std::string_view text) {
                                out += text;
                                return true;
                              });
  EXPECT_EQ(code, 2);
  EXPECT_EQ(out, "");
  EXPECT_EQ(test.console.output(), "");
  EXPECT_EQ(test.console.diagnostics(),
            "tarnway: unknown option --frobnicate (an archive whose name begins with - goes "
            "after --)\n"
            "Usage: tarnway [--] ARCHIVE [WORKDIR]\n"
            "       tarnway --compress COMMAND ARCHIVE FILE...\n"
            "       tarnway --help | --version\n");
  // No program was started, so the archive named after the bad option was not unpacked.
  EXPECT_TRUE(test.runner.calls().empty());
}

TEST(ReadCommandLine, TheCompressCommandTakesTheReadersCommandTheArchiveAndTheFiles) {
  using Kind = Invocation::Kind;
  // "zip -jkq" is one argument and must stay whole, blank included. "-x" comes after --compress
  // and its archive, so it is a file to add and not an unknown option.
  const std::vector<std::string> args = {"tarnway", "--compress", "zip -jkq",
                                         "/down/DEMO.QWK", "demo.red", "-x"};
  const std::vector<const char*> argv = Argv(args);
  const Invocation invocation = ReadCommandLine(static_cast<int>(args.size()), argv.data());
  EXPECT_EQ(invocation.kind, Kind::kCompress);
  EXPECT_EQ(invocation.command, "zip -jkq");
  EXPECT_EQ(invocation.archive, "/down/DEMO.QWK");
  EXPECT_EQ(invocation.files, (std::vector<std::string>{"demo.red", "-x"}));

  // Nothing to add is no use of the command: it says so, and changes nothing.
  TestEnv test;
  // The command and the archive are there but no file follows, which is one argument short of the
  // smallest valid call.
  EXPECT_EQ(RunWithArgs(test, {"tarnway", "--compress", "zip -jkq", "/down/DEMO.QWK"}), 2);
  EXPECT_EQ(test.console.output(), "");
  EXPECT_NE(test.console.diagnostics().find(
                "tarnway: --compress needs the command, the archive and the files to add\n"
                "Usage: tarnway [--] ARCHIVE [WORKDIR]\n"),
            std::string::npos)
      << test.console.diagnostics();
  EXPECT_TRUE(test.runner.calls().empty());
}

TEST(RunTarnway, HelpAndVersionAnswerOnStandardOutputAndTouchNothing) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"--help", UsageText()}, {"-h", UsageText()}, {"--version", VersionText()}};
  for (const auto& [option, answer] : cases) {
    SCOPED_TRACE(option);
    TestEnv test;
    std::string out;
    // The directory after the option is accepted and ignored; the answer is the same as without
    // it.
    EXPECT_EQ(RunWithArgs(test, {"tarnway", option, "/tmp/work/"}, &out), 0);
    EXPECT_EQ(out, answer);
    EXPECT_EQ(test.console.output(), "");
    EXPECT_EQ(test.console.diagnostics(), "");
    EXPECT_TRUE(test.runner.calls().empty());
  }
}

TEST(RunTarnway, AnAnswerThatCannotBeWrittenIsAWriteError) {
  TestEnv test;
  const char* argv[] = {"tarnway", "--version", nullptr};
  // The writer refuses the text, so the answer is lost and the run may not end with 0. The count 2
  // leaves out the closing null.
  EXPECT_EQ(RunTarnway(test.env, 2, argv, [](std::string_view) { return false; }),
            kDiskWriteError);
  EXPECT_EQ(test.console.diagnostics(), "tarnway: writing to standard output failed\n");
}

TEST(Banner, HasTwentyTwoLinesThatFitTheScreen) {
  const std::string banner = Banner();
  // Stops the test here when the banner is empty, since back() on an empty string is undefined.
  ASSERT_FALSE(banner.empty());
  EXPECT_EQ(banner.back(), '\n');
  const std::vector<std::string> lines = SplitLines(banner);
  // Also guards lines[0] below, which needs at least one line.
  ASSERT_EQ(lines.size(), 22u);
  // At most 79 characters keep a line clear of the last column of an 80-column screen, where a
  // terminal may wrap.
  for (const std::string& line : lines) EXPECT_LE(line.size(), 79u) << line;
  // Searching backwards from position 0 can match only at the very start, so this asks whether the
  // first line begins with the name.
  EXPECT_EQ(lines[0].rfind("Tarnway", 0), 0u);
}

TEST(RunTarnway, WithoutAnyArgumentWritesNothing) {
  // A program can be started with an empty argument list, which gives argc 0; that must count as
  // no argument, just like the program name alone.
  for (int argc : {0, 1}) {
    TestEnv test;
    const char* argv[] = {"tarnway", nullptr};
    std::string out;
    EXPECT_EQ(RunTarnway(test.env, argc, argv,
                         [&out](std::string_view text) {
                           out += text;
                           return true;
                         }),
              0);
    EXPECT_EQ(out, "");
    EXPECT_EQ(test.console.output(), "");
    EXPECT_EQ(test.console.diagnostics(), "");
    EXPECT_TRUE(test.runner.calls().empty());
  }
}

TEST(RunTarnway, WritesTheBannerBeforeAnythingElse) {
  const std::vector<std::vector<std::string>> calls = {
      {"tarnway", "/mail/DEMO.QWK"}, {"tarnway", "/mail/DEMO.QWK", "/tmp/work/"}};
  for (const auto& args : calls) {
    TestEnv test;
    // How the run goes on is not this test's concern.
    RunWithArgs(test, args);
    // A shorter output gives a shorter substr, so a missing or cut banner fails the comparison
    // instead of throwing.
    EXPECT_EQ(test.console.output().substr(0, Banner().size()), Banner());
  }
}

TEST(RunTarnway, AConsoleThatCannotTakeTheBannerStopsTheRun) {
  TestEnv test;
  test.console.FailWrites();
  EXPECT_EQ(RunWithArgs(test, {"tarnway", "DEMO.QWK"}), kDiskWriteError.code());
  EXPECT_EQ(test.console.diagnostics(),
            "tarnway: writing the banner to the console failed: disk full or write error\n");
  // The banner comes before the archive is handled, so when it fails no unpacker has been started.
  EXPECT_TRUE(test.runner.calls().empty());
}

// Whole runs of the binary, each in a session of its own, in an empty
// directory, with a configuration directory of their own.
class BinaryTest : public ::testing::Test {
 protected:
  // Returns the work to be done in the child, so that the change of directory and of environment
  // does not touch the test process. `args` holds what follows the program name and is copied,
  // because the function outlives this call; `this` is not, so the fixture must outlive it.
  std::function<int()> Tarnway(std::vector<std::string> args) const {
    return [this, args] {
      // 126 differs from the 0 and 2 that tests expect of the tool, so a failed chdir does not
      // pass for one of its answers.
      if (chdir(dir_.c_str()) != 0) return 126;
      // Keeps the configuration of the user who runs the tests out of the result; the 1 replaces a
      // value that is already set.
      setenv("XDG_CONFIG_HOME", config_.dir().c_str(), 1);
      return ExecProgram(TARNWAY_BINARY, args);
    };
  }

  TempDir temp_;
  // Must stay below temp_: members are initialised in the order of their declaration, and this one
  // reads temp_.
  const std::string dir_ = temp_.dir();
  // Apart from dir_, so that tests can require dir_ to be empty after a run.
  TempDir config_;
};

TEST_F(BinaryTest, WithoutAnyArgumentPrintsNothingAndSucceeds) {
  for (bool pty : {false, true}) {
    SCOPED_TRACE(pty ? "on a terminal" : "through pipes");
    ChildProcess child({.pty = pty}, Tarnway({}));
    const int status = child.Finish();
    EXPECT_TRUE(ExitedWith(status, 0)) << status;
    EXPECT_EQ(child.console(), "");
    EXPECT_EQ(child.err(), "");
  }
  EXPECT_TRUE(std::filesystem::is_empty(dir_));
}

TEST_F(BinaryTest, HelpAndVersionGoToStandardOutputEvenOnATerminal) {
  for (const std::string option : {"--help", "-h", "--version"}) {
    for (bool pty : {false, true}) {
      SCOPED_TRACE(option + (pty ? " on a terminal" : " through pipes"));
      // On a terminal, standard output gets a pipe of its own, so that out() holds the answer and
      // console() shows that nothing went to the terminal. Without one, standard output is what
      // console() returns.
      ChildProcess child({.pty = pty, .stdout_to_pipe = pty}, Tarnway({option}));
      const int status = child.Finish();
      EXPECT_TRUE(ExitedWith(status, 0)) << status;
      EXPECT_EQ(pty ? child.out() : child.console(),
                option == "--version" ? VersionText() : UsageText());
      if (pty) {
        EXPECT_EQ(child.console(), "");
      }
      EXPECT_EQ(child.err(), "");
    }
  }
  EXPECT_TRUE(std::filesystem::is_empty(dir_));
}

TEST_F(BinaryTest, TheVersionIsTheToolsNameAndAVersionNumber) {
  ChildProcess child({}, Tarnway({"--version"}));
  ASSERT_TRUE(ExitedWith(child.Finish(), 0));
  // "tarnway" and three dot-separated numbers on one line.
  const std::string& out = child.console();
  const std::string prefix = "tarnway ";
  // The size check asks for at least one character between the prefix and the line end, so
  // "tarnway \n" fails here.
  ASSERT_TRUE(out.size() > prefix.size() + 1 && out.compare(0, prefix.size(), prefix) == 0 &&
              out.back() == '\n')
      << out;
  // For "tarnway 1.2.3\n", 14 characters with a prefix of 8, this takes 14 - 8 - 1 = 5 characters:
  // "1.2.3".
  const std::string version = out.substr(prefix.size(), out.size() - prefix.size() - 1);
  int numbers = 0;
  bool digit_before = false;
  for (const char c : version) {
    if (c >= '0' && c <= '9') {
      // Counts a number at its first digit only, so "1.20.3" gives 3 and not 4.
      if (!digit_before) ++numbers;
      digit_before = true;
    } else {
      // A dot must follow a digit, which refuses ".1" and "1..2", and any other character fails as
      // well.
      ASSERT_TRUE(c == '.' && digit_before) << out;
      digit_before = false;
    }
  }
  // The last character must be a digit too: "1.2.3." counts three numbers but ends on a dot.
  EXPECT_TRUE(numbers == 3 && digit_before) << out;
}

// After "--" an option is an archive: here one that does not exist, which
// is a file not found.
TEST_F(BinaryTest, AfterTheEndOfOptionsAnOptionIsAnArchive) {
  ChildProcess child({}, Tarnway({"--", "--help"}));
  const int status = child.Finish();
  // This 2 is the status of a file not found and equals the code of a usage error. The banner and
  // the error line below tell the two apart, since a usage error writes no banner.
  EXPECT_TRUE(ExitedWith(status, 2)) << status;
  EXPECT_EQ(child.console().substr(0, Banner().size()), Banner());
  EXPECT_EQ(child.err(), "tarnway: unpacking the packet --help failed: the archive does not exist\n");
}

// Neither an unknown option nor an argument too many is taken for anything:
// the run says so with the usage, before the banner, and ends with 2.
TEST_F(BinaryTest, AUsageErrorEndsWith2BeforeAnythingElse) {
  const std::string usage =
      "Usage: tarnway [--] ARCHIVE [WORKDIR]\n"
      "       tarnway --compress COMMAND ARCHIVE FILE...\n"
      "       tarnway --help | --version\n";
  const struct {
    std::vector<std::string> args;
    std::string problem;
  } kCases[] = {
      {{"--frobnicate"},
       "unknown option --frobnicate (an archive whose name begins with - goes after --)"},
      {{"A.QWK", "WORK/", "extra"}, "too many arguments: an archive and a work directory at most"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.problem);
    ChildProcess child({}, Tarnway(c.args));
    EXPECT_TRUE(ExitedWith(child.Finish(), 2));
    EXPECT_EQ(child.console(), "");
    EXPECT_EQ(child.err(), "tarnway: " + c.problem + "\n" + usage);
  }
  EXPECT_TRUE(std::filesystem::is_empty(dir_));
}

TEST_F(BinaryTest, AHelpThatCannotBeWrittenFails) {
  const std::function<int()> tarnway = Tarnway({"--help"});
  ChildProcess child({}, [&tarnway] {
    // On Linux each write to /dev/full fails as on a full disk, which makes the failure certain
    // without filling one.
    const int full = open("/dev/full", O_WRONLY);
    // Descriptor 1 is replaced before the program starts, so the tool inherits the full device as
    // its standard output. 125 marks a failed preparation.
    if (full < 0 || dup2(full, 1) < 0) return 125;
    close(full);
    return tarnway();
  });
  EXPECT_TRUE(ExitedWith(child.Finish(), kDiskWriteError));
  EXPECT_EQ(child.err(), "tarnway: writing to standard output failed\n");
}

TEST_F(BinaryTest, WritesTheBannerFirstToStandardOutputWithoutATerminal) {
  ChildProcess child({}, Tarnway({"NOTHERE.QWK"}));
  const int status = child.Finish();
  // Only a death by signal is excluded; which status the missing archive gives is not checked
  // here.
  ASSERT_FALSE(WIFSIGNALED(status)) << status;
  EXPECT_EQ(child.console().substr(0, Banner().size()), Banner());
}

TEST_F(BinaryTest, WritesTheBannerToTheTerminalEvenWhenStandardOutputIsRedirected) {
  ChildProcess child({.pty = true, .stdout_to_pipe = true}, Tarnway({"NOTHERE.QWK"}));
  const int status = child.Finish();
  ASSERT_FALSE(WIFSIGNALED(status)) << status;
  // The length is taken from the converted text too, since each line is one character longer on
  // the terminal.
  EXPECT_EQ(child.console().substr(0, WithCrLf(Banner()).size()), WithCrLf(Banner()));
  // The banner begins with this word, so its absence shows that the redirected output got no copy.
  EXPECT_EQ(child.out().find("Tarnway"), std::string::npos);
}

TEST_F(BinaryTest, AConsoleWriteToAClosedPipeEndsTheRunWithTheWriteError) {
  const std::function<int()> tarnway = Tarnway({"NOTHERE.QWK"});
  ChildProcess child({}, [&tarnway] {
    int fds[2];
    if (pipe(fds) != 0) return 125;
    // The pipe is made in the child and its only read end is closed before the program starts, so
    // the first write to it already finds no reader.
    close(fds[0]);
    dup2(fds[1], 1);
    close(fds[1]);
    return tarnway();
  });
  const int status = child.Finish();
  // Not killed by SIGPIPE: the write fails and the run stops with its number.
  EXPECT_TRUE(ExitedWith(status, kDiskWriteError)) << status;
  EXPECT_EQ(child.err(), "tarnway: writing the banner to the console failed: disk full or write error\n");
}

}  // namespace
}  // namespace tarnway
