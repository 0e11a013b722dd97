// Whole runs of the tarnway binary on reply packets and database archives,
// which are only unpacked. The binary is copied into a directory of its own,
// which it leaves as it was; its configuration directory (XDG_CONFIG_HOME) is
// the test's, with the default file. It runs in a new session without a terminal, its date set by
// libfaketime.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/testing/host_files.h"
#include "platform/testing/shell_command.h"
#include "platform/testing/temp_dir.h"

namespace tarnway {
namespace {

namespace fs = std::filesystem;

class PlainUnpackRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = temp_.dir();
    for (const char* dir : {"prog", "bin", "down", "work", "src"}) {
      fs::create_directory(root_ / dir);
    }
    // The user's configuration file is the defaults, whatever /etc holds.
    fs::create_directories(root_ / "config" / "tarnway");
    fs::copy_file(SHIPPED_ARC_CONFIG, root_ / "config" / "tarnway" / "tarnway.CFG");
    fs::copy_file(TARNWAY_BINARY, root_ / "prog" / "tarnway");
    fs::permissions(root_ / "prog" / "tarnway", fs::perms::owner_all);
    for (const char* program : {"unzip", "arj", "lhasa", "zip"}) {
      fs::create_symlink(fs::path("/usr/bin") / program, root_ / "bin" / program);
    }
  }

  // Runs tarnway with `args` (already quoted), the work directory as its
  // current directory; gives its exit code.
  int RunTarnway(const std::string& args, const fs::path& path_dir) {
    const std::string command =
        "cd " + ShellQuote((root_ / "work").string()) +
        " && setsid -w faketime '1994-03-05 12:00:00' /usr/bin/env" +
        // A sanitizer build of the tool runs behind libfaketime's preload.
        " ASAN_OPTIONS=verify_asan_link_order=0 XDG_CONFIG_HOME=" +
        ShellQuote((root_ / "config").string()) + " PATH=" +
        ShellQuote(path_dir.string()) + " " + ShellQuote((root_ / "prog" / "tarnway").string()) + " " + args + " </dev/null >" +
        ShellQuote((root_ / "out").string()) + " 2>" + ShellQuote((root_ / "err").string());
    return ShellExitCode(command);
  }

  fs::path MakeZip(const std::string& archive) {
    WriteHostFile(root_ / "src" / "MESSAGES.DAT", std::string(256, 'r'));
    WriteHostFile(root_ / "src" / "MYBBS.MSG", "reply text");
    EXPECT_TRUE(RunShell("cd " + ShellQuote((root_ / "src").string()) + " && zip -q " +
                   ShellQuote((root_ / "down" / archive).string()) + " MESSAGES.DAT MYBBS.MSG"));
    return root_ / "down" / archive;
  }

  TempDir temp_;
  fs::path root_;
};

TEST_F(PlainUnpackRunTest, ReplyPacketIsUnpackedIntoTheWorkDirectory) {
  const fs::path packet = MakeZip("MYBBS.REP");
  EXPECT_EQ(RunTarnway(ShellQuote(packet.string()) + " " + ShellQuote((root_ / "work").string() + "/"),
                       root_ / "bin"),
            0)
      << ReadHostFile(root_ / "err");
  EXPECT_EQ(HostEntries(root_ / "work"), (std::vector<std::string>{"MESSAGES.DAT", "MYBBS.MSG"}));
  EXPECT_EQ(ReadHostFile(root_ / "work" / "MYBBS.MSG"), "reply text");
  // Nothing else is done: the packet stays, and no settings or database
  // archive appear beside it.
  EXPECT_EQ(HostEntries(root_ / "down"), std::vector<std::string>{"MYBBS.REP"});
  // Nothing is written beside the executable.
  EXPECT_EQ(HostEntries(root_ / "prog"), (std::vector<std::string>{"tarnway"}));
}

TEST_F(PlainUnpackRunTest, DatabaseArchiveIsUnpackedIntoTheCurrentDirectory) {
  // One argument: the work directory is the current directory.
  WriteHostFile(root_ / "src" / "001.NDX", std::string(5, '\x01'));
  ASSERT_TRUE(RunShell("cd " + ShellQuote((root_ / "src").string()) + " && arj a -y " +
                 ShellQuote((root_ / "down" / "MYBBS.TWY").string()) + " 001.NDX"));
  EXPECT_EQ(RunTarnway(ShellQuote((root_ / "down" / "MYBBS.TWY").string()), root_ / "bin"), 0)
      << ReadHostFile(root_ / "err");
  EXPECT_EQ(HostEntries(root_ / "work"), std::vector<std::string>{"001.NDX"});
}

TEST_F(PlainUnpackRunTest, ReadOnlyArchivesAreUnpacked) {
  const fs::path reply = MakeZip("MYBBS.REP");
  fs::permissions(reply, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  EXPECT_EQ(RunTarnway(ShellQuote(reply.string()), root_ / "bin"), 0) << ReadHostFile(root_ / "err");
  EXPECT_EQ(HostEntries(root_ / "work"), (std::vector<std::string>{"MESSAGES.DAT", "MYBBS.MSG"}));
  EXPECT_EQ(ReadHostFile(root_ / "err"), "");
}

TEST_F(PlainUnpackRunTest, ExitCodeIsTheUnpackStatusAndTheLineSaysWhy) {
  const fs::path packet = MakeZip("MYBBS.REP");
  WriteHostFile(root_ / "down" / "DAMAGED.REP", "PK\x03\x04 not really a zip archive");
  WriteHostFile(root_ / "down" / "TEXT.REP", "not an archive");
  WriteHostFile(root_ / "down" / "SHORT.REP", "PK");
  WriteHostFile(root_ / "down" / "OLD.REP", "\x1a\x08 an ARC archive");
  fs::create_directory(root_ / "down" / "DIR.REP");
  fs::create_symlink(packet, root_ / "down" / "LINK.REP");
  ASSERT_EQ(mkfifo((root_ / "down" / "FIFO.REP").c_str(), 0644), 0);
  fs::create_directory(root_ / "empty");
  const struct {
    const char* archive;
    fs::path path_dir;
    int exit_code;
    std::string cause;
  } kCases[] = {
      {"MISSING.REP", root_ / "bin", 2, "the archive does not exist"},
      {"DIR.REP", root_ / "bin", 255, "the archive is not a regular file"},
      {"LINK.REP", root_ / "bin", 255, "the archive is not a regular file"},
      {"FIFO.REP", root_ / "bin", 255, "the archive is not a regular file"},
      {"TEXT.REP", root_ / "bin", 255, "the archive is of no known kind (not zip, ARJ or LHA)"},
      {"SHORT.REP", root_ / "bin", 255, "the archive is of no known kind (shorter than 5 bytes)"},
      {"OLD.REP", root_ / "bin", 255, "the archive is an ARC archive, which no unpacker takes"},
      {"MYBBS.REP", root_ / "empty", 254,
       "the zip unpacker \"unzip\" (entry [3] of " +
           (root_ / "config" / "tarnway" / "tarnway.CFG").string() + ") was not found on PATH"},
      {"DAMAGED.REP", root_ / "bin", 251,
       "the zip unpacker " + (root_ / "bin" / "unzip").string() +
           " failed with exit code 9: no zip archive there (missing or damaged)"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.archive);
    const fs::path archive = root_ / "down" / c.archive;
    EXPECT_EQ(RunTarnway(ShellQuote(archive.string()) + " " +
                             ShellQuote((root_ / "work").string() + "/"),
                         c.path_dir),
              c.exit_code);
    const std::string err = ReadHostFile(root_ / "err");
    EXPECT_NE(err.find("tarnway: unpacking " + archive.string() + " failed: " + c.cause),
              std::string::npos)
        << err;
    EXPECT_TRUE(HostEntries(root_ / "work").empty());
  }
  // Looking at the pipe neither hung on it nor changed it.
  EXPECT_TRUE(fs::is_fifo(root_ / "down" / "FIFO.REP"));
}

}  // namespace
}  // namespace tarnway
