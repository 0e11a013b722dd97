// The archiver commands against Debian's zip, unzip, arj and lhasa, run for
// real on the host's file system. Archives are made by the tests themselves.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "archive/archive_kind.h"
#include "archive/archiver_commands.h"
#include "archive/program_path.h"
#include "common/file_helpers.h"
#include "config/arc_config.h"
#include "platform/posix_clock.h"
#include "platform/posix_file_system.h"
#include "platform/posix_process_runner.h"
#include "platform/testing/fake_console.h"
#include "platform/testing/fake_environment.h"
#include "platform/testing/host_files.h"
#include "platform/testing/shell_command.h"
#include "platform/testing/temp_dir.h"

namespace tarnway {
namespace {

namespace fs = std::filesystem;


// Writes a shell script its owner can execute. Put into a directory on the test's PATH, it takes
// the place of an archiver.
void WriteScript(const fs::path& path, const std::string& body) {
  WriteHostFile(path, "#!/bin/sh\n" + body + "\n");
  fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
}


// The member names a zip archive lists, as stored.
std::vector<std::string> ZipMembers(const fs::path& archive) {
  std::vector<std::string> names;
  std::istringstream lines(ShellOutput("unzip -Z1 " + ShellQuote(archive)));
  for (std::string line; std::getline(lines, line);) names.push_back(line);
  return names;
}

// The CRC-16 that LHA headers carry: reflected, starting at 0 and not inverted at the end. For the
// single byte 0x80, seven shifts bring the bit down to 1 and the eighth turns it into 0xA001.
std::uint16_t Crc16(const std::string& data) {
  std::uint16_t crc = 0;
  for (unsigned char byte : data) {
    crc ^= byte;
    for (int bit = 0; bit < 8; ++bit) {
      crc = (crc & 1) ? static_cast<std::uint16_t>((crc >> 1) ^ 0xA001)
                      : static_cast<std::uint16_t>(crc >> 1);
    }
  }
  return crc;
}

// Appends the low `bytes` bytes of `value`, lowest first: 384 (0x180) in four bytes becomes 80 01
// 00 00.
void PutLe(std::string& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// An LHA archive of stored ("-lh0-") members with level-0 headers, the
// layout MS-DOS LHA writes. Debian ships no program that creates LHA
// archives without a Java runtime, so the test writes its own.
std::string LhaArchive(const std::vector<std::pair<std::string, std::string>>& members) {
  std::string archive;
  for (const auto& [name, data] : members) {
    // Collects the header from its third byte on. The size and checksum bytes that come first
    // depend on the rest, so they are written to the archive only when this part is complete.
    std::string header = "-lh0-";
    PutLe(header, static_cast<std::uint32_t>(data.size()), 4);  // packed size
    PutLe(header, static_cast<std::uint32_t>(data.size()), 4);  // original size
    // The date fills the upper sixteen bits and the time the lower ones: 0x6000 is hour 12 shifted
    // left by 11.
    PutLe(header, (0x1C65u << 16) | 0x6000u, 4);                 // 03-05-1994 12:00
    header += '\x20';                                            // attribute
    header += '\x00';                                            // header level
    header += static_cast<char>(name.size());
    header += name;
    PutLe(header, Crc16(data), 2);
    unsigned sum = 0;
    for (unsigned char c : header) sum += c;
    // The size leaves out itself and the checksum: 22 fixed bytes plus the name, so 33 for
    // "CONTROL.DAT". It has to fit one byte, which limits names to 233 characters.
    archive += static_cast<char>(header.size());
    archive += static_cast<char>(sum & 0xFF);
    archive += header;
    archive += data;
  }
  // A header size of zero ends the archive.
  archive += '\0';
  return archive;
}

// The real file system and process runner, with a PATH of the test's own.
class RealArchiversTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = temp_.dir();
    down_ = root_ / "down";
    work_ = root_ / "work";
    bin_ = root_ / "bin";
    src_ = root_ / "src";
    for (const fs::path& dir : {down_, work_, bin_, src_}) fs::create_directory(dir);
    // The archivers as Debian installs them, reached through links.
    for (const char* program : {"unzip", "arj", "lhasa", "zip"}) {
      fs::create_symlink(fs::path("/usr/bin") / program, bin_ / program);
    }
    // This PATH is the one the archiver commands search. RunShell does not go by it: tests call
    // grep through the shell although bin_ has no grep.
    environment_.Set("PATH", bin_.string());
    char cwd[4096];
    // The current directory belongs to the whole process, so a test that changes it would affect
    // the ones after it. TearDown goes back, and does so before temp_ is destroyed.
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    old_cwd_ = cwd;
  }

  void TearDown() override {
    ASSERT_EQ(chdir(old_cwd_.c_str()), 0);
  }

  // Makes a zip archive of files written into src/ from (name, content).
  fs::path MakeZip(const fs::path& archive,
                   const std::vector<std::pair<std::string, std::string>>& files) {
    // The files are written to src/ and named relative to it, so the members carry no directory.
    // The shell changes to src/ first, which means `archive` must be an absolute path. zip adds to
    // an archive that already exists, so a fresh name is needed for exactly these members.
    std::string names;
    for (const auto& [name, data] : files) {
      WriteHostFile(src_ / name, data);
      names += " " + ShellQuote(name);
    }
    EXPECT_TRUE(RunShell("cd " + ShellQuote(src_) + " && zip -q " + ShellQuote(archive) + names));
    return archive;
  }

  fs::path MakeArj(const fs::path& archive,
                   const std::vector<std::pair<std::string, std::string>>& files) {
    std::string names;
    for (const auto& [name, data] : files) {
      WriteHostFile(src_ / name, data);
      names += " " + ShellQuote(name);
    }
    // "-y" answers arj's questions with yes, so that it never waits for input.
    EXPECT_TRUE(RunShell("cd " + ShellQuote(src_) + " && arj a -y " + ShellQuote(archive) + names));
    return archive;
  }

  // `work_dir` must be empty or end in "/", because templates put text directly behind it: "-d
  // %2." becomes "-d work/." for "work/" and "-d ." for an empty one.
  Status Unpack(const fs::path& archive, const std::string& work_dir) {
    return UnpackArchive(env_, config_, archive.string(), work_dir);
  }

  // A failed ASSERT leaves only this helper, not the test that called it.
  void EnterDirectory(const fs::path& dir) { ASSERT_EQ(chdir(dir.c_str()), 0); }

  // Members are constructed in this order and destroyed in reverse. temp_ comes first so that the
  // directory outlasts everything else, and env_ must follow the five objects it is built from.
  TempDir temp_;
  fs::path root_, down_, work_, bin_, src_;
  std::string old_cwd_;
  PosixFileSystem fs_;
  PosixClock clock_;
  FakeConsole console_;
  PosixProcessRunner runner_;
  FakeEnvironment environment_;
  Env env_{fs_, clock_, console_, runner_, environment_};
  ArcConfig config_ = DefaultArcConfig();
};

// The CR LF line ends and the 0x01 bytes would show a text conversion on the way, because whole
// contents are compared.
const std::vector<std::pair<std::string, std::string>> kPacketFiles = {
    {"CONTROL.DAT", "My BBS\r\nTown\r\n"},
    {"MESSAGES.DAT", std::string(384, 'm')},
    {"001.NDX", std::string(10, '\x01')},
};

// Looks for the exact upper-case names and does not notice extra files. Tests that must rule those
// out count HostEntries as well, and archives unpacked by lhasa need another comparison because of
// its lower-case names.
void ExpectPacketFiles(const fs::path& dir) {
  for (const auto& [name, data] : kPacketFiles) {
    EXPECT_EQ(ReadHostFile(dir / name), data) << (dir / name);
  }
}

// The kind comes from the content: the name says ARJ, yet the zip unpacker has to run.
TEST_F(RealArchiversTest, ZipWithAnotherExtensionIsUnpackedAsZip) {
  const fs::path archive = MakeZip(root_ / "made.zip", kPacketFiles);
  fs::rename(archive, down_ / "MYBBS.ARJ");
  ASSERT_EQ(DetectArchiveKind(env_, (down_ / "MYBBS.ARJ").string()), ArchiveKind::kZip);
  EXPECT_EQ(Unpack(down_ / "MYBBS.ARJ", work_.string() + "/"), kOk);
  ExpectPacketFiles(work_);
  EXPECT_EQ(console_.diagnostics(), "");
}

TEST_F(RealArchiversTest, ArjAndLhaArchivesAreUnpackedIntoTheWorkDirectory) {
  const fs::path arj = MakeArj(down_ / "MYBBS.QWK", kPacketFiles);
  ASSERT_EQ(DetectArchiveKind(env_, arj.string()), ArchiveKind::kArj);
  EXPECT_EQ(Unpack(arj, work_.string() + "/"), kOk);
  ExpectPacketFiles(work_);

  // Without a fresh directory the files arj left behind could pass for lhasa's.
  fs::remove_all(work_);
  fs::create_directory(work_);
  WriteHostFile(down_ / "OTHER.QWK", LhaArchive(kPacketFiles));
  ASSERT_EQ(DetectArchiveKind(env_, (down_ / "OTHER.QWK").string()), ArchiveKind::kLha);
  EXPECT_EQ(Unpack(down_ / "OTHER.QWK", work_.string() + "/"), kOk);
  // lhasa writes the names of MS-DOS archives in lower case; the file layer
  // finds them by their upper-case names.
  for (const auto& [name, data] : kPacketFiles) {
    std::unique_ptr<File> file;
    EXPECT_EQ(fs_.Open(work_.string() + "/" + name, OpenMode::kRead, &file), kOk) << name;
  }
  // The loop above would not notice a file too many, so the number of entries is compared too.
  EXPECT_EQ(HostEntries(work_).size(), kPacketFiles.size());
  EXPECT_EQ(console_.diagnostics(), "");
}

// Each archive holds a member of another name, so all three unpackers can share one directory and
// each result can still be told apart.
TEST_F(RealArchiversTest, EmptyWorkDirectoryIsTheCurrentDirectory) {
  const fs::path zip = MakeZip(down_ / "A.QWK", {{"ZIPPED.TXT", "z"}});
  const fs::path arj = MakeArj(down_ / "B.QWK", {{"ARJED.TXT", "a"}});
  WriteHostFile(down_ / "C.QWK", LhaArchive({{"LHAED.TXT", "l"}}));
  // Has to come before the unpacking, as an empty work directory leaves the current one as the
  // only target.
  EnterDirectory(work_);
  EXPECT_EQ(Unpack(zip, ""), kOk);
  EXPECT_EQ(Unpack(arj, ""), kOk);
  EXPECT_EQ(Unpack(down_ / "C.QWK", ""), kOk);
  const std::vector<std::string> entries = HostEntries(work_);
  EXPECT_EQ(ReadHostFile(work_ / "ZIPPED.TXT"), "z");
  EXPECT_EQ(ReadHostFile(work_ / "ARJED.TXT"), "a");
  // Either letter case will do for lhasa's file, but exactly one of the two names may exist.
  EXPECT_TRUE(std::count(entries.begin(), entries.end(), "LHAED.TXT") +
                  std::count(entries.begin(), entries.end(), "lhaed.txt") ==
              1);
  EXPECT_EQ(entries.size(), 3u);
}

// A path with a blank has to arrive as one argument. BuildCommandLine makes it so by splitting the
// template into words before it fills in the paths.
TEST_F(RealArchiversTest, BlanksInTheArchivePathAndTheWorkDirectory) {
  const fs::path down = root_ / "my down";
  const fs::path work = root_ / "my work";
  fs::create_directory(down);
  fs::create_directory(work);
  const fs::path zip = MakeZip(down / "MY BBS.QWK", kPacketFiles);
  EXPECT_EQ(Unpack(zip, work.string() + "/"), kOk);
  ExpectPacketFiles(work);
  // The zip part left files of the same names, which would hide a failure of arj.
  fs::remove_all(work);
  fs::create_directory(work);
  const fs::path arj = MakeArj(down / "MY ARJ.QWK", kPacketFiles);
  EXPECT_EQ(Unpack(arj, work.string() + "/"), kOk);
  ExpectPacketFiles(work);
}

TEST_F(RealArchiversTest, NothingToUnpackGivesMinusOneAndRunsNothing) {
  // Spies stand in for every unpacker: any run leaves a mark.
  const fs::path spies = root_ / "spies";
  fs::create_directory(spies);
  for (const char* program : {"unzip", "arj", "lhasa"}) {
    WriteScript(spies / program, "touch " + ShellQuote((root_ / "ran").string()));
  }
  environment_.Set("PATH", spies.string());
  // Only the four-byte zip mark with nothing behind it. This, an archive of a kind without an
  // unpacker and a missing file all give the same status.
  WriteHostFile(down_ / "TINY.QWK", "PK\x03\x04");
  // The length is given because the text ends in zero bytes, at which a plain C string would stop:
  // 2 + 12 + 3 = 17.
  WriteHostFile(down_ / "OLD.ARC", std::string("\x1a\x08MESSAGES.DAT\0\0\0", 17));
  for (const char* name : {"TINY.QWK", "OLD.ARC", "MISSING.QWK"}) {
    EXPECT_EQ(Unpack(down_ / name, work_.string() + "/"), kNoUnpacker) << name;
  }
  // An unpacker that ran and failed would leave the work directory empty too; only the missing
  // mark file shows that none was started.
  EXPECT_FALSE(fs::exists(root_ / "ran"));
  EXPECT_TRUE(HostEntries(work_).empty());
}

// The kind of archive is known before its program is looked for, so each kind reports a status of
// its own.
TEST_F(RealArchiversTest, DefaultUnpackerNotOnPath) {
  const fs::path zip = MakeZip(down_ / "A.QWK", kPacketFiles);
  const fs::path arj = MakeArj(down_ / "B.QWK", kPacketFiles);
  WriteHostFile(down_ / "C.QWK", LhaArchive(kPacketFiles));
  const fs::path empty = root_ / "empty";
  fs::create_directory(empty);
  // Points at a directory that exists but holds no program, so the search itself works and finds
  // nothing.
  environment_.Set("PATH", empty.string());
  EXPECT_EQ(Unpack(zip, work_.string() + "/"), kZipUnpackerNotFound);
  EXPECT_EQ(Unpack(arj, work_.string() + "/"), kArjUnpackerNotFound);
  EXPECT_EQ(Unpack(down_ / "C.QWK", work_.string() + "/"), kLhaUnpackerNotFound);
  EXPECT_TRUE(HostEntries(work_).empty());
}

TEST_F(RealArchiversTest, PathsThatFindTheUnpacker) {
  const fs::path zip = MakeZip(down_ / "A.QWK", kPacketFiles);
  const fs::path other = root_ / "other";
  fs::create_directory(other);
  fs::create_symlink("/usr/bin/unzip", other / "unzip");
  const struct {
    const char* what;
    std::string path;
    std::string cwd;
    Status status;
  } kCases[] = {
      {"one directory", other.string(), "", kOk},
      {"in the last directory",
       (root_ / "none").string() + ":" + src_.string() + ":" + other.string(), "", kOk},
      {"directory ending in a slash", other.string() + "/", "", kOk},
      // The current directory may hold what a packet brought.
      {"empty entry, program in the current directory", src_.string() + "::", other.string(),
       kZipUnpackerNotFound},
      {"relative entry, program below the current directory", "other", root_.string(),
       kZipUnpackerNotFound},
  };
  // Each case starts with an empty work directory, so files from an earlier success cannot satisfy
  // a later one. The current directory is put back at the end, as cases with an empty `cwd` rely
  // on it.
  for (const auto& c : kCases) {
    fs::remove_all(work_);
    fs::create_directory(work_);
    if (!c.cwd.empty()) EnterDirectory(c.cwd);
    environment_.Set("PATH", c.path);
    EXPECT_EQ(Unpack(zip, work_.string() + "/"), c.status) << c.what;
    if (c.status == kOk) ExpectPacketFiles(work_);
    EnterDirectory(old_cwd_);
  }

  std::string full_name;
  environment_.Set("PATH", (root_ / "none").string() + ":" + other.string() + "/");
  ASSERT_EQ(FindProgramOnPath(env_, "unzip", &full_name), kOk);
  // The entry is joined with "/" as it stands, so one that already ends in a slash gives two. The
  // doubled slash does no harm on POSIX systems.
  EXPECT_EQ(full_name, other.string() + "//unzip");

  // Neither a file without execute permission nor a directory is a program;
  // one further on is found.
  const fs::path plain = root_ / "plain";
  // A directory named arj passes a simple test for existence and, as directories do, usually has
  // its execute bits set, so the file type has to be looked at as well.
  fs::create_directories(plain / "arj");
  WriteHostFile(plain / "unzip", "#!/bin/sh\n");
  environment_.Set("PATH", plain.string() + ":" + bin_.string());
  ASSERT_EQ(FindProgramOnPath(env_, "unzip", &full_name), kOk);
  EXPECT_EQ(full_name, (bin_ / "unzip").string());
  ASSERT_EQ(FindProgramOnPath(env_, "arj", &full_name), kOk);
  EXPECT_EQ(full_name, (bin_ / "arj").string());
  // With none further on, the unpack is refused as a shell would refuse it.
  environment_.Set("PATH", plain.string());
  // A candidate that lacks execute permission is reported differently from no candidate at all,
  // which would give kZipUnpackerNotFound.
  EXPECT_EQ(Unpack(zip, work_.string() + "/"), kAccessDenied);
}

TEST_F(RealArchiversTest, ProgramNameWithItsOwnDirectory) {
  const fs::path zip = MakeZip(down_ / "A.QWK", kPacketFiles);
  // With nothing on PATH, success shows that a name with a directory is used directly.
  environment_.Set("PATH", "");
  config_.ZipUnpacker = "/usr/bin/unzip -joq %1 -d %2.";
  EXPECT_EQ(Unpack(zip, work_.string() + "/"), kOk);
  ExpectPacketFiles(work_);
  config_.ZipUnpacker = (root_ / "nowhere" / "unzip").string() + " -joq %1 -d %2.";
  // A full path that leads nowhere gives the same status as a bare name missing from PATH.
  EXPECT_EQ(Unpack(zip, work_.string() + "/"), kZipUnpackerNotFound);
}

TEST_F(RealArchiversTest, ArgumentsReachTheProgramAsBuilt) {
  // A recorder writes each argument it gets on a line of its own.
  const fs::path args = root_ / "args";
  // "$@" in quotes keeps each argument whole, so a blank inside one does not start a new line in
  // the record.
  WriteScript(bin_ / "recorder", "printf '%s\\n' \"$@\" > " + ShellQuote(args.string()));
  // Has to be a real zip archive, because its kind selects the ZipUnpacker line that the cases
  // replace. The recorder itself never opens it.
  const fs::path zip = MakeZip(root_ / "with blank.zip", {{"X", "x"}});
  const struct {
    std::string line;
    std::string expected;
  } kCases[] = {
      {"recorder -fixed --words", "-fixed\n--words\n"},
      {"recorder %1 %2* $HOME;ls", zip.string() + "\n" + "my dir/*\n$HOME;ls\n"},
  };
  for (const auto& c : kCases) {
    config_.ZipUnpacker = c.line;
    EXPECT_EQ(Unpack(zip, "my dir/"), kOk) << c.line;
    EXPECT_EQ(ReadHostFile(args), c.expected) << c.line;
  }
}

TEST_F(RealArchiversTest, ArchiverThatFailsGivesMinusFive) {
  // The leading mark is enough to have the file taken for a zip archive, so the failure comes from
  // unzip itself and not from the detection.
  WriteHostFile(down_ / "BAD.QWK", "PK\x03\x04 this is no zip archive at all");
  ArchiverRun run;
  EXPECT_EQ(UnpackArchive(env_, config_, (down_ / "BAD.QWK").string(), work_.string() + "/",
                          &run),
            kArchiverFailed);
  EXPECT_EQ(ArchiverFailure(run, kArchiverFailed, ""),
            "the zip unpacker " + (bin_ / "unzip").string() +
                " failed with exit code 9: no zip archive there (missing or damaged)");

  // "$$" is the script's own process number, so the process ends by a signal and has no exit code.
  // The message has to keep signal 9 apart from the exit code 9 above.
  WriteScript(bin_ / "killed", "kill -KILL $$");
  config_.ZipUnpacker = "killed %1";
  // `run` is used a second time, so the message below also shows that nothing of the first failure
  // is left in it.
  EXPECT_EQ(UnpackArchive(env_, config_, (down_ / "BAD.QWK").string(), work_.string() + "/",
                          &run),
            kArchiverFailed);
  EXPECT_EQ(ArchiverFailure(run, kArchiverFailed, ""),
            "the zip unpacker " + (bin_ / "killed").string() +
                " was ended by signal 9 (Killed)");
  // UnpackArchive prints nothing about a failure. The caller gets the facts in `run` and has
  // ArchiverFailure make the text.
  EXPECT_EQ(console_.diagnostics(), "");
}

TEST_F(RealArchiversTest, UnzipInTheCurrentDirectoryIsNeverRun) {
  // A packet unpacked earlier left an executable named unzip in the work
  // directory, which is the current directory in the one-argument call.
  const fs::path zip = MakeZip(down_ / "A.QWK", kPacketFiles);
  // Leaves a mark when run, so a start of the wrong program is noticed even if the packet's files
  // turn up.
  WriteScript(work_ / "unzip", "touch " + ShellQuote((root_ / "trap-ran").string()));
  EnterDirectory(work_);
  EXPECT_EQ(Unpack(zip, ""), kOk);
  ExpectPacketFiles(work_);
  environment_.Set("PATH", (root_ / "none").string());
  // Even with no unzip on PATH there is no falling back to the one in the current directory.
  EXPECT_EQ(Unpack(zip, ""), kZipUnpackerNotFound);
  EXPECT_FALSE(fs::exists(root_ / "trap-ran"));
}

TEST_F(RealArchiversTest, LinksFromThePacketNeverStay) {
  const fs::path outside = root_ / "outside.txt";
  WriteHostFile(outside, "original");
  fs::create_symlink(outside, src_ / "CONTROL.DAT");
  // "-y" makes zip store the link itself; without it the archive would hold the contents of the
  // file the link leads to.
  ASSERT_TRUE(RunShell("cd " + ShellQuote(src_) + " && zip -qy " + ShellQuote(down_ / "A.QWK") +
                 " CONTROL.DAT"));
  fs::remove(src_ / "CONTROL.DAT");
  const fs::path zip = down_ / "A.QWK";
  ASSERT_TRUE(RunShell("unzip -Z " + ShellQuote(zip) + " | grep -q '^l'"));  // stored as a link

  // The unpacking still counts as a success: the link is gone afterwards, and its target has not
  // been touched.
  EXPECT_EQ(Unpack(zip, work_.string() + "/"), kOk);
  EXPECT_TRUE(HostEntries(work_).empty());
  EXPECT_EQ(ReadHostFile(outside), "original");
}

TEST_F(RealArchiversTest, LinkPlantedInTheWorkDirectoryIsNotWrittenThrough) {
  // A link left in the work directory under a name the packet carries: the
  // target stays as it was and the name ends up as the packet's own file.
  const fs::path outside = root_ / "outside.txt";
  WriteHostFile(outside, "original");
  // The link has the lower-case name because that is what lhasa writes for MESSAGES.DAT. Under the
  // upper-case name it would not stand in the way on a case-sensitive file system.
  fs::create_symlink(outside, work_ / "messages.dat");
  WriteHostFile(down_ / "A.QWK", LhaArchive({{"MESSAGES.DAT", "from the packet"}}));
  EXPECT_EQ(Unpack(down_ / "A.QWK", work_.string() + "/"), kOk);
  EXPECT_EQ(ReadHostFile(outside), "original");
  const std::vector<std::string> entries = HostEntries(work_);
  // Must stop the test on failure, since the lines below dereference the first entry.
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_FALSE(fs::is_symlink(work_ / *entries.begin()));
  EXPECT_EQ(ReadHostFile(work_ / *entries.begin()), "from the packet");
}

TEST_F(RealArchiversTest, DatabaseIsPackedFlatAndWithoutReaderWorkFiles) {
  for (const char* name : {"MESSAGES.DAT", "001.NDX", "PERSONAL.NDX", "CONTROL.DAT",
                           "SLMR.$$$", "OLX.$$$"}) {
    WriteHostFile(work_ / name, std::string("data of ") + name);
  }
  const std::string database = (down_ / "MYBBS.TWY").string();
  // The blank behind the database name has to be trimmed before it reaches zip, as ZipMembers
  // looks for the file without it.
  EXPECT_EQ(PackDatabase(env_, config_, database + " ", work_.string() + "/"), kOk);
  std::vector<std::string> members = ZipMembers(database);
  std::sort(members.begin(), members.end());
  // Bare names show that no directories were stored, and the two "$$$" files are missing because
  // the packer excludes them.
  EXPECT_EQ(members, (std::vector<std::string>{"001.NDX", "CONTROL.DAT", "MESSAGES.DAT",
                                               "PERSONAL.NDX"}));
  // Stored, not compressed: "-0".
  EXPECT_TRUE(RunShell("unzip -Zv " + ShellQuote(database) + " | grep -q 'compression method:.*none'"));
  // The check before this one is met by a single stored member, so this one makes sure that no
  // other was deflated. RunShell gives false here because grep finds no line.
  EXPECT_FALSE(RunShell("unzip -Zv " + ShellQuote(database) + " | grep -q 'deflated'"));

  // And unpacked again, it gives the same files.
  fs::path again = root_ / "again";
  fs::create_directory(again);
  EXPECT_EQ(Unpack(database, again.string() + "/"), kOk);
  EXPECT_EQ(ReadHostFile(again / "MESSAGES.DAT"), "data of MESSAGES.DAT");
  // The four packed files and nothing more: the reader's files do not come back.
  EXPECT_EQ(HostEntries(again).size(), 4u);
}

TEST_F(RealArchiversTest, DatabaseOfTheCurrentDirectory) {
  WriteHostFile(work_ / "MESSAGES.DAT", "m");
  WriteHostFile(work_ / "SLMR.$$$", "s");
  EnterDirectory(work_);
  const std::string database = (down_ / "MYBBS.TWY").string();
  // With an empty work directory a "%2." in the packer's line becomes ".", the current directory.
  // The exclusion has to hold for the paths zip sees there as well.
  EXPECT_EQ(PackDatabase(env_, config_, database + " ", ""), kOk);
  EXPECT_EQ(ZipMembers(database), std::vector<std::string>{"MESSAGES.DAT"});
}

TEST_F(RealArchiversTest, DummyFileIsAddedAtTheTopOfThePacket) {
  const fs::path zip = MakeZip(down_ / "MYBBS.QWK", kPacketFiles);
  // The file has to exist in the work directory before AddDummyToPacket, which takes it from
  // there.
  ASSERT_EQ(CreateDummyFile(fs_, work_.string() + "/PACKED"), kOk);
  EXPECT_EQ(AddDummyToPacket(env_, config_, zip.string(), work_.string() + "/"), kOk);
  std::vector<std::string> members = ZipMembers(zip);
  std::sort(members.begin(), members.end());
  // The old members must still be there, so the packet is added to and not replaced. "PACKED"
  // without a directory in front is what puts it at the top.
  EXPECT_EQ(members,
            (std::vector<std::string>{"001.NDX", "CONTROL.DAT", "MESSAGES.DAT", "PACKED"}));
}

TEST_F(RealArchiversTest, ConfigurationNeitherReadableNorCreatable) {
  // A directory stands where the user's configuration file belongs.
  environment_.Set("XDG_CONFIG_HOME", root_.string());
  fs::create_directory(root_ / "tarnway");
  const std::string config_path = (root_ / "tarnway" / "tarnway.CFG").string();
  // A directory under the file's own name can neither be read as a configuration nor be replaced
  // by creating a file, so both ways fail, even for a user whom permissions do not stop.
  fs::create_directory(config_path);
  ArcConfig config;
  LoadArcConfig(env_, config);
  // With no file to go by, the built-in commands have to be in force after loading.
  EXPECT_EQ(config.ZipUnpacker, DefaultArcConfig().ZipUnpacker);
  EXPECT_EQ(config.DatabasePacker, DefaultArcConfig().DatabasePacker);
  const std::vector<std::string> entries = HostEntries((root_ / "tarnway").string());
  // The failed attempt must leave no file of this name beside the configuration.
  EXPECT_EQ(std::count(entries.begin(), entries.end(), "tarnway.$CF"), 0);
  EXPECT_TRUE(fs::is_directory(config_path));
}

}  // namespace
}  // namespace tarnway
