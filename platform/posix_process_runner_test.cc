/*
 * Runs real programs such as the shell, zip and unzip through PosixProcessRunner and checks how
 * their start, end and output are reported, then checks work done beside the caller. Cases that
 * need files share a fixture with a temporary directory. Cases that depend on standard streams or
 * signal dispositions call the runner inside a ChildProcess, so the test process keeps its own.
 * The number such a body returns comes back as an exit status, and differing numbers tell which
 * check failed.
 */
#include "platform/posix_process_runner.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "platform/testing/child_process.h"
#include "platform/testing/host_files.h"
#include "platform/testing/temp_dir.h"

namespace tarnway {
namespace {

namespace fs = std::filesystem;

// File names are appended to dir_ with no separator, so the tests count on it ending in a slash.
// temp_ has to stay declared before dir_, which is initialised from it.
class PosixProcessRunnerTest : public ::testing::Test {
 protected:
  std::string MakeFile(const std::string& name, const std::string& content, mode_t mode) {
    const std::string path = dir_ + name;
    WriteHostFile(path, content);
    // Set after writing, because chmod gives exactly this mode whatever the umask.
    chmod(path.c_str(), mode);
    return path;
  }

  TempDir temp_;
  const std::string dir_ = temp_.dir();
  PosixProcessRunner runner_;
};

TEST_F(PosixProcessRunnerTest, ReportsHowTheProgramEndedOrWhyItCouldNotStart) {
  // A valid script, so the missing execute permission is all that can stop it.
  MakeFile("readonly", "#!/bin/sh\nexit 0\n", 0644);
  // Executable, but neither a binary nor a script with a "#!" line, so the kernel refuses it as a
  // format error.
  MakeFile("text", "this is no program\n", 0755);
  // Serves as a directory in "plain/unzip" below: a path through a regular file is expected to
  // give kPathNotFound, not the kFileNotFound of a missing name.
  MakeFile("plain", "x", 0644);
  fs::create_directory(dir_ + "directory");
  struct Case {
    std::string program;
    std::vector<std::string> args;
    ProgramResult expected;
  };
  // Expected values stand in the order start status, exit code, signal. At most one is non-zero:
  // Run returns before waiting when the spawn fails, and a program ended by a signal leaves
  // exit_code at 0.
  const Case cases[] = {
      {"/bin/sh", {"-c", "exit 0"}, {kOk, 0, 0}},
      {"/bin/sh", {"-c", "exit 3"}, {kOk, 3, 0}},
      {"/bin/sh", {"-c", "exit 255"}, {kOk, 255, 0}},
      {"/bin/sh", {"-c", "kill -TERM $$"}, {kOk, 0, SIGTERM}},
      {"/bin/sh", {"-c", "kill -KILL $$"}, {kOk, 0, SIGKILL}},
      {dir_ + "vanished", {}, {kFileNotFound, 0, 0}},
      {dir_ + "readonly", {}, {kAccessDenied, 0, 0}},
      {dir_ + "directory", {}, {kAccessDenied, 0, 0}},
      {dir_ + "text", {}, {kInvalidFormat, 0, 0}},
      {dir_ + "plain/unzip", {}, {kPathNotFound, 0, 0}},
  };
  for (const Case& c : cases) {
    // Names the failing case, for example "/bin/sh exit 3". The empty check is needed because
    // back() on an empty vector is undefined.
    SCOPED_TRACE(c.program + (c.args.empty() ? "" : " " + c.args.back()));
    const ProgramResult result = runner_.Run(c.program, c.args);
    EXPECT_EQ(result.start_status, c.expected.start_status);
    EXPECT_EQ(result.exit_code, c.expected.exit_code);
    EXPECT_EQ(result.signal, c.expected.signal);
  }
}

// The shell runs only the string after "-c"; the later arguments are there to be seen in /proc,
// where each one ends in a NUL. The empty argument therefore shows as two NULs in a row.
TEST_F(PosixProcessRunnerTest, PassesTheArgumentVectorAsItIsWithoutAShell) {
  const std::string out = dir_ + "cmdline";
  const std::vector<std::string> args = {
      "-c", "cat /proc/$$/cmdline > '" + out + "'", "a b", "", "  c  ", "$(touch PWNED)", "*;x"};
  const ProgramResult result = runner_.Run("/bin/sh", args);
  ASSERT_EQ(result.start_status, kOk);
  ASSERT_EQ(result.exit_code, 0);

  std::string expected = "/bin/sh";
  // Appended as a char: the literal "\0" would be taken as an empty C string and add nothing.
  expected += '\0';
  for (const std::string& arg : args) {
    expected += arg;
    expected += '\0';
  }
  EXPECT_EQ(ReadHostFile(out), expected);
  // A shell in between would have run the touch in the working directory, hence the relative path
  // here.
  EXPECT_FALSE(fs::exists("PWNED"));
  EXPECT_FALSE(fs::exists(dir_ + "PWNED"));
}

TEST_F(PosixProcessRunnerTest, NamesWithBlanksReachARealArchiverIntact) {
  const std::string member = MakeFile("new files.txt", "listing\n", 0644);
  const std::string archive = dir_ + "with blank.zip";
  ProgramResult result = runner_.Run("/usr/bin/zip", {"-jq", archive, member});
  ASSERT_EQ(result.start_status, kOk);
  EXPECT_EQ(result.exit_code, 0);
  fs::create_directory(dir_ + "out dir");
  // The -j given to zip stored the member without its directories, so it lands directly in "out
  // dir". The -o keeps unzip from asking before it overwrites.
  result = runner_.Run("/usr/bin/unzip", {"-joq", archive, "-d", dir_ + "out dir/."});
  ASSERT_EQ(result.start_status, kOk);
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(ReadHostFile(dir_ + "out dir/new files.txt"), "listing\n");

  // The archiver's own failure is its exit code: unzip says 9 for a missing
  // archive.
  result = runner_.Run("/usr/bin/unzip", {"-joq", dir_ + "missing.zip", "-d", dir_ + "."});
  EXPECT_EQ(result.start_status, kOk);
  EXPECT_EQ(result.exit_code, 9);
}

// The program writes to the tool's standard output and error, but its input
// is /dev/null: the keys waiting for the tool stay the tool's.
TEST(PosixProcessRunner, TheProgramWritesWhereTheToolDoesButReadsNothing) {
  // At the end of /dev/null the shell's read leaves the line empty and returns 1, which gives "got
  // '' (1)".
  ChildProcess child({}, [] {
    PosixProcessRunner runner;
    const ProgramResult result = runner.Run(
        "/bin/sh", {"-c", "read line; echo \"got '$line' ($?)\"; echo oops >&2; exit 3"});
    if (result.start_status != kOk || result.exit_code != 3) return 100;
    char key = 0;
    // Reading 'k', the first byte of "keys\n", shows that the program took nothing from the tool's
    // input.
    return read(STDIN_FILENO, &key, 1) == 1 && key == 'k' ? 0 : 101;
  });
  child.Send("keys\n");
  child.CloseInput();
  const int status = child.Finish();
  EXPECT_TRUE(ExitedWith(status, 0)) << status;
  EXPECT_EQ(child.console(), "got '' (1)\n");
  EXPECT_EQ(child.err(), "oops\n");
}

TEST(PosixProcessRunner, InterruptAndQuitReachTheProgramButNotTheTool) {
  ChildProcess child({}, [] {
    // Quit dumps core by default, so this keeps a failing run from leaving a core file.
    const struct rlimit no_core = {0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    PosixProcessRunner runner;
    // The program interrupts the tool, then itself: the tool lives on, the
    // program ends as a program does on Ctrl-C.
    const ProgramResult result = runner.Run(
        "/bin/sh", {"-c", "kill -INT $PPID; kill -QUIT $PPID; sleep 0.1; kill -INT $$; exit 0"});
    // The script's "exit 0" is reached only if the shell survives its own interrupt; signal would
    // then be 0 and this returns 1.
    if (result.start_status != kOk || result.signal != SIGINT) return 1;
    // Afterwards the tool's own dispositions are back.
    struct sigaction interrupt {};
    // With no new action given, sigaction only reads the current one.
    sigaction(SIGINT, nullptr, &interrupt);
    return interrupt.sa_handler == SIG_DFL ? 0 : 2;
  });
  const int status = child.Finish();
  EXPECT_TRUE(ExitedWith(status, 0)) << "wait status " << status;
}

// A tool started with interrupt ignored (in the background, under nohup)
// hands that on: the program ignores it too.
TEST(PosixProcessRunner, AnInterruptTheToolWasStartedIgnoringStaysIgnored) {
  ChildProcess child({}, [] {
    // Has to come before Run, which records this disposition and leaves SIGINT out of the signals
    // reset for the program. An ignored signal stays ignored across exec, so the shell gets as far
    // as "exit 4".
    signal(SIGINT, SIG_IGN);
    PosixProcessRunner runner;
    const ProgramResult result = runner.Run("/bin/sh", {"-c", "kill -INT $$; exit 4"});
    return result.start_status == kOk && result.signal == 0 ? result.exit_code : 100;
  });
  EXPECT_TRUE(ExitedWith(child.Finish(), 4));
}

// While SIGCHLD is ignored the kernel discards a child's status and waitpid fails. Run sets the
// default for its duration, so the 7 can still be collected.
TEST(PosixProcessRunner, CollectsTheExitCodeWhenStartedWithChildSignalsIgnored) {
  ChildProcess child({}, [] {
    signal(SIGCHLD, SIG_IGN);
    PosixProcessRunner runner;
    const ProgramResult result = runner.Run("/bin/sh", {"-c", "exit 7"});
    return result.start_status == kOk ? result.exit_code : 100 + result.start_status.code();
  });
  EXPECT_TRUE(ExitedWith(child.Finish(), 7));
}

// Side work runs on a thread of its own while the caller goes on, and its
// status and result come back whole.
TEST_F(PosixProcessRunnerTest, SideWorkRunsOnAThreadAndItsResultComesBack) {
  std::promise<void> caller_went_on;
  // Shared because std::function needs a copyable callable, and a plain std::future can only be
  // moved.
  std::shared_future<void> went_on = caller_went_on.get_future().share();
  std::unique_ptr<SideWork> side = runner_.StartBeside([went_on](std::string* out) {
    // Waits for the caller, which could not go on were this done in line.
    if (went_on.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
      return kInvalidData;
    }
    *out = std::string(1 << 20, 'r');
    return Status(100);
  });
  // Reached only once StartBeside has returned; this releases the waiting work.
  caller_went_on.set_value();
  std::string result;
  EXPECT_EQ(side->Finish(&result), Status(100));
  EXPECT_EQ(result, std::string(1 << 20, 'r'));
}

// A runner without processes does the work before StartBeside returns.
TEST(ProcessRunner, SideWorkIsDoneAtOnceWhereThereAreNoProcesses) {
  // Overrides Run alone, so StartBeside is the base class's own.
  class NoProcesses : public ProcessRunner {
    ProgramResult Run(const std::string&, const std::vector<std::string>&) override { return {}; }
  } runner;
  int calls = 0;
  std::unique_ptr<SideWork> side = runner.StartBeside([&calls](std::string* out) {
    ++calls;
    *out = "done";
    return Status(5);
  });
  // Checked before Finish, to show the work is already done, and again at the end, to show that
  // Finish does not repeat it.
  EXPECT_EQ(calls, 1);
  std::string result;
  EXPECT_EQ(side->Finish(&result), Status(5));
  EXPECT_EQ(result, "done");
  EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace tarnway
