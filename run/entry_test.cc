#include "run/entry.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "common/run_stop.h"
#include "platform/testing/child_process.h"
#include "platform/testing/fake_console.h"
#include "platform/testing/temp_dir.h"
#include "platform/testing/test_env.h"
#include "run/banner.h"

namespace tarnway {
namespace {

std::string Banner() {
  FakeConsole console;
  WriteBanner(console);
  return console.output();
}

std::string WithCrLf(const std::string& text) {
  std::string result;
  for (char c : text) {
    if (c == '\n') result += '\r';
    result += c;
  }
  return result;
}

int RunWithArgs(TestEnv& test, std::vector<std::string> args) {
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  return RunTarnway(test.env, static_cast<int>(args.size()), argv.data());
}

TEST(Banner, HasTwentyTwoLinesThatFitTheScreen) {
  const std::string banner = Banner();
  ASSERT_FALSE(banner.empty());
  EXPECT_EQ(banner.back(), '\n');
  const std::vector<std::string> lines = SplitLines(banner);
  ASSERT_EQ(lines.size(), 22u);
  for (const std::string& line : lines) EXPECT_LE(line.size(), 79u) << line;
  EXPECT_EQ(lines[0].rfind("Tarnway", 0), 0u);
}

TEST(RunTarnway, WithoutAnyArgumentWritesNothing) {
  for (int argc : {0, 1}) {
    TestEnv test;
    char name[] = "tarnway";
    char* argv[] = {name, nullptr};
    EXPECT_EQ(RunTarnway(test.env, argc, argv), 0);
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
    try {
      RunWithArgs(test, args);
    } catch (const RunStop&) {
      // How the run goes on is not this test's concern.
    }
    EXPECT_EQ(test.console.output().substr(0, Banner().size()), Banner());
  }
}

TEST(RunTarnway, AConsoleThatCannotTakeTheBannerStopsTheRun) {
  TestEnv test;
  test.console.FailWrites();
  try {
    RunWithArgs(test, {"tarnway", "DEMO.QWK"});
    ADD_FAILURE() << "the run went on";
  } catch (const RunStop& stop) {
    EXPECT_EQ(stop.exit_code, kDiskWriteError);
  }
  EXPECT_EQ(test.console.diagnostics(),
            "Runtime error 101\n"
            "tarnway: writing the banner to the console stopped the run (exit code 101)\n");
  EXPECT_TRUE(test.runner.calls().empty());
}

// Whole runs of the binary, each in a session of its own, in an empty
// directory.
class BinaryTest : public ::testing::Test {
 protected:
  std::function<int()> Tarnway(std::vector<std::string> args) const {
    return [this, args] {
      if (chdir(dir_.c_str()) != 0) return 126;
      return ExecProgram(TARNWAY_BINARY, args);
    };
  }

  TempDir temp_;
  const std::string dir_ = temp_.dir();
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

TEST_F(BinaryTest, WritesTheBannerFirstToStandardOutputWithoutATerminal) {
  ChildProcess child({}, Tarnway({"NOTHERE.QWK"}));
  const int status = child.Finish();
  ASSERT_FALSE(WIFSIGNALED(status)) << status;
  EXPECT_EQ(child.console().substr(0, Banner().size()), Banner());
}

TEST_F(BinaryTest, WritesTheBannerToTheTerminalEvenWhenStandardOutputIsRedirected) {
  ChildProcess child({.pty = true, .stdout_to_pipe = true}, Tarnway({"NOTHERE.QWK"}));
  const int status = child.Finish();
  ASSERT_FALSE(WIFSIGNALED(status)) << status;
  EXPECT_EQ(child.console().substr(0, WithCrLf(Banner()).size()), WithCrLf(Banner()));
  EXPECT_EQ(child.out().find("Tarnway"), std::string::npos);
}

TEST_F(BinaryTest, AConsoleWriteToAClosedPipeEndsWithARuntimeError) {
  const std::function<int()> tarnway = Tarnway({"NOTHERE.QWK"});
  ChildProcess child({}, [&tarnway] {
    int fds[2];
    if (pipe(fds) != 0) return 125;
    close(fds[0]);
    dup2(fds[1], 1);
    close(fds[1]);
    return tarnway();
  });
  const int status = child.Finish();
  // Not killed by SIGPIPE: the write fails and the run stops with its number.
  EXPECT_TRUE(ExitedWith(status, kDiskWriteError)) << status;
  EXPECT_EQ(child.err(),
            "Runtime error 101\n"
            "tarnway: writing the banner to the console stopped the run (exit code 101)\n");
}

}  // namespace
}  // namespace tarnway
