#include "platform/posix_environment.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "platform/testing/address_sanitizer.h"
#include "platform/testing/capture_output.h"
#include "platform/testing/temp_dir.h"

namespace tarnway {
namespace {

std::string ProbeExecutablePath(const CapturedRun& run) {
  // The third line of the probe's output.
  std::size_t at = 0;
  for (int line = 0; line < 2 && at != std::string::npos; ++line) {
    at = run.output.find('\n', at);
    if (at != std::string::npos) ++at;
  }
  if (at == std::string::npos) return "";
  return run.output.substr(at, run.output.find('\n', at) - at);
}

TEST(PosixEnvironmentTest, GetTellsAnEmptyVariableFromAMissingOne) {
  setenv("TARNWAY_TEST_VALUE", " a b ", 1);
  setenv("TARNWAY_TEST_EMPTY", "", 1);
  unsetenv("TARNWAY_TEST_MISSING");
  PosixEnvironment environment;
  EXPECT_EQ(environment.Get("TARNWAY_TEST_VALUE"), " a b ");
  EXPECT_EQ(environment.Get("TARNWAY_TEST_EMPTY"), "");
  EXPECT_EQ(environment.Get("TARNWAY_TEST_MISSING"), std::nullopt);
  unsetenv("TARNWAY_TEST_VALUE");
  unsetenv("TARNWAY_TEST_EMPTY");
}

// The configuration file sits beside the executable, wherever that is and
// whatever argv[0] says.
TEST(PosixEnvironmentTest, ExecutablePathComesFromTheSystemNotFromArgv0) {
  TempDir temp;
  std::string dir = temp.dir();
  for (int i = 0; i < 4; ++i) dir += std::string(100, static_cast<char>('d' + i)) + "/";
  std::filesystem::create_directories(dir);
  const std::string copy = dir + "tarnway";
  std::filesystem::copy_file(PLATFORM_PROBE, copy);
  ASSERT_EQ(chmod(copy.c_str(), 0755), 0);
  ASSERT_GT(copy.size(), 400u);

  const CapturedRun run = CaptureOutput({"tarnway"}, {}, copy);
  ASSERT_EQ(run.exit_code, 0);
  EXPECT_EQ(ProbeExecutablePath(run), copy);
}

TEST(PosixEnvironmentTest, ExecutablePathFallsBackToArgv0WithoutProc) {
  if (kAddressSanitizer) {
    GTEST_SKIP() << "the AddressSanitizer runtime cannot start without /proc";
  }
  // /proc hidden under an empty tmpfs in a mount namespace of the child's
  // own; needs root.
  if (CaptureOutput({"unshare", "--mount", "true"}).exit_code != 0) {
    GTEST_SKIP() << "cannot make a mount namespace (needs root and unshare)";
  }
  // A bare argv[0] is looked for on PATH, as the shell found it.
  TempDir temp;
  const std::string bin = temp.dir() + "bin";
  std::filesystem::create_directories(bin);
  std::filesystem::copy_file(PLATFORM_PROBE, bin + "/tarnway");
  std::filesystem::create_directories(temp.dir() + "first/tarnway");  // not a program
  const struct {
    const char* argv0;
    std::string expected;
  } cases[] = {
      {"/given/argv0", "/given/argv0"},
      {"tarnway", bin + "/tarnway"},
      {"not-on-path", "not-on-path"},
  };
  for (const auto& c : cases) {
    const CapturedRun run = CaptureOutput(
        {"unshare", "--mount", "--propagation", "private", "bash", "-c",
         "mount -t tmpfs none /proc || exit 77; exec -a \"$1\" \"$0\"", bin + "/tarnway",
         c.argv0},
        {"PATH=" + temp.dir() + "first:" + bin + ":/usr/bin:/bin"});
    if (run.exit_code == 77) GTEST_SKIP() << "cannot mount a tmpfs over /proc";
    ASSERT_EQ(run.exit_code, 0) << c.argv0;
    EXPECT_EQ(ProbeExecutablePath(run), c.expected) << c.argv0;
  }
}

}  // namespace
}  // namespace tarnway
