/*
 * Exercises PosixFileSystem on real files in a temporary directory and checks its effects from
 * both sides: by the Status or data it returns, and by looking at the host directly. Files, links,
 * modes and times are set up and inspected with system calls and small host helpers instead of the
 * class under test, so that a wrong name lookup or a followed link shows up. The fixture gives
 * each test its own directory and file system object, and a derived fixture puts a small tmpfs
 * inside that directory. Some tests change state of the whole process (descriptor limit, current
 * directory, time zone), which has to be put back before the next test.
 */
#include "platform/posix_file_system.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "platform/file_stamp.h"
#include "platform/testing/host_files.h"
#include "platform/testing/scoped_time_zone.h"
#include "platform/testing/shell_command.h"
#include "platform/testing/temp_dir.h"
#include "platform/testing/tmpfs_mount.h"
#include "platform/testing/found_names.h"

namespace tarnway {
namespace {

using Names = std::vector<std::string>;

// Sets the modification time of the path itself, not of a link's target. The ASSERT returns from
// this helper only, so after a failure the calling test is marked failed but runs on.
void SetHostMtime(const std::string& path, std::time_t when) {
  struct timespec times[2] {};
  // Without this the zeroed entry would set the access time to 1970. The other entry's nanoseconds
  // stay 0, so the modification time is a whole second.
  times[0].tv_nsec = UTIME_OMIT;
  times[1].tv_sec = when;
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

// Gives -1 when the path cannot be examined, which fails a comparison with the positive times used
// in these tests. lstat reports a link's own time.
std::time_t HostMtime(const std::string& path) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) return -1;
  return st.st_mtim.tv_sec;
}

// Needs lstat, since stat would describe the target. A missing path gives false, as does one that
// is not a link.
bool IsHostSymlink(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

class PosixFileSystemTest : public ::testing::Test {
 protected:
  // Plain concatenation: temp_.dir() must end in a slash. An argument that ends in a slash names a
  // directory below it.
  std::string Path(const std::string& name) const { return temp_.dir() + name; }

  // Reads through the class under test in pieces of 64 bytes until a read succeeds with a count of
  // 0, the sign of the end. For the 13 bytes of "Tarnway BBS\r\n" that is a read of data and then
  // an empty one. The first failing status is returned; when the open fails, *data is left as it
  // was.
  Status ReadAll(const std::string& name, std::string* data, OpenMode mode = OpenMode::kRead) {
    std::unique_ptr<File> file;
    const Status status = fs_.Open(Path(name), mode, &file);
    if (status != kOk) return status;
    data->clear();
    char buf[64];
    std::size_t got = 0;
    do {
      const Status read = file->Read(buf, sizeof buf, &got);
      if (read != kOk) return read;
      data->append(buf, got);
    } while (got > 0);
    return file->Close();
  }

  TempDir temp_;
  PosixFileSystem fs_;
};

// One file, spelled in lower case on the host, goes through every kind of access under other
// spellings. The listings in between show that no second file appears.
TEST_F(PosixFileSystemTest, FindsALowerCaseNameByItsUpperCaseName) {
  WriteHostFile(Path("control.dat"), "Tarnway BBS\r\n");

  std::string data;
  ASSERT_EQ(ReadAll("CONTROL.DAT", &data), kOk);
  EXPECT_EQ(data, "Tarnway BBS\r\n");
  EXPECT_EQ(FoundNames(fs_, Path("CONTROL.DAT")), Names{"control.dat"});

  {
    std::unique_ptr<File> file;
    ASSERT_EQ(fs_.Open(Path("CONTROL.DAT"), OpenMode::kReadWrite, &file), kOk);
    // kReadWrite keeps the contents and starts at offset 0, so one byte replaces the "T" and the
    // remaining 12 survive.
    ASSERT_EQ(file->Write("X", 1), kOk);
    ASSERT_EQ(file->Close(), kOk);
  }
  EXPECT_EQ(ReadHostFile(Path("control.dat")), "Xarnway BBS\r\n");

  // Creating an existing name in other letters truncates that file rather
  // than making a second one.
  {
    std::unique_ptr<File> file;
    ASSERT_EQ(fs_.Open(Path("Control.Dat"), OpenMode::kCreate, &file), kOk);
    ASSERT_EQ(file->Write("new", 3), kOk);
    ASSERT_EQ(file->Close(), kOk);
  }
  EXPECT_EQ(HostEntries(temp_.dir()), Names{"control.dat"});
  EXPECT_EQ(ReadHostFile(Path("control.dat")), "new");

  // The seconds are even, so the stamp can come back exactly in spite of its two-second steps.
  const std::uint32_t stamp = PackStamp({2001, 7, 9, 8, 5, 0});
  ASSERT_EQ(fs_.SetStamp(Path("CONTROL.DAT"), stamp), kOk);
  std::uint32_t read_back = 0;
  ASSERT_EQ(fs_.GetStamp(Path("CONTROL.DAT"), &read_back), kOk);
  EXPECT_EQ(read_back, stamp);

  // The source is found whatever its case, but the target is created as spelled, so the entry
  // turns from control.dat into CONTROL.TMP.
  ASSERT_EQ(fs_.Rename(Path("CONTROL.DAT"), Path("CONTROL.TMP")), kOk);
  EXPECT_EQ(HostEntries(temp_.dir()), Names{"CONTROL.TMP"});
  ASSERT_EQ(fs_.Remove(Path("control.tmp")), kOk);
  EXPECT_EQ(HostEntries(temp_.dir()), Names{});
}

TEST_F(PosixFileSystemTest, NamesAreCreatedAsSpelledAndTheExactSpellingWins) {
  std::unique_ptr<File> file;
  ASSERT_EQ(fs_.Open(Path("New.Dat"), OpenMode::kCreate, &file), kOk);
  ASSERT_EQ(file->Close(), kOk);
  EXPECT_EQ(HostEntries(temp_.dir()), Names{"New.Dat"});

  // Two names that MS-DOS would take for one (made on the host): the exact
  // spelling is taken, otherwise always the same one of them.
  WriteHostFile(Path("a.txt"), "lower");
  WriteHostFile(Path("A.TXT"), "upper");
  std::string data;
  ASSERT_EQ(ReadAll("a.txt", &data), kOk);
  EXPECT_EQ(data, "lower");
  ASSERT_EQ(ReadAll("A.TXT", &data), kOk);
  EXPECT_EQ(data, "upper");
  // Neither name is spelled "A.txt", so the scan has to choose. The expected choice is the first
  // in byte order: "A.TXT" comes before "a.txt" because capitals have the lower codes.
  ASSERT_EQ(ReadAll("A.txt", &data), kOk);
  EXPECT_EQ(data, "upper");
  EXPECT_EQ(FoundNames(fs_, Path("a.TXT")), (Names{"A.TXT", "a.txt"}));
}

TEST_F(PosixFileSystemTest, FindMatchesMsDosWildcardsInAStableOrder) {
  for (const char* name : {"PERSONAL.NDX", "002.ndx", "001.NDX", "MESSAGES.DAT", "BLT-1.5", "BLT1",
                           "XBLT.1", "blt2.txt", "NDX", "README"}) {
    WriteHostFile(Path(name), "x");
  }
  // The extension counts as a part of its own: "*" takes only names without a dot, while "*.*"
  // takes those too, and "*.NDX" leaves out the file called NDX. The expected order ignores case:
  // blt2.txt stands between BLT1 and MESSAGES.DAT, where plain byte order would put it last.
  const struct {
    const char* pattern;
    Names expected;
  } cases[] = {
      {"*.NDX", {"001.NDX", "002.ndx", "PERSONAL.NDX"}},
      {"BLT*.*", {"BLT-1.5", "BLT1", "blt2.txt"}},
      {"?0?.ndx", {"001.NDX", "002.ndx"}},
      // A "?" at the end of a part may match no character.
      {"BLT??.*", {"BLT-1.5", "BLT1", "blt2.txt"}},
      {"*", {"BLT1", "NDX", "README"}},
      {"*.*",
       {"001.NDX", "002.ndx", "BLT-1.5", "BLT1", "blt2.txt", "MESSAGES.DAT", "NDX", "PERSONAL.NDX",
        "README", "XBLT.1"}},
      {"messages.dat", {"MESSAGES.DAT"}},
      {"NOSUCH.*", {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FoundNames(fs_, Path(c.pattern)), c.expected) << c.pattern;
  }
  // A pattern in a directory that does not exist matches nothing.
  EXPECT_EQ(FoundNames(fs_, Path("MISSING/*.*")), Names{});
}

TEST_F(PosixFileSystemTest, SymbolicLinksAreNeverFollowedNorCounted) {
  TempDir outside;
  const std::string target = outside.dir() + "target.dat";
  WriteHostFile(target, "precious");
  // A known time on the target makes a SetStamp that went through the link visible in the
  // HostMtime check below.
  SetHostMtime(target, 1000000000);
  ASSERT_EQ(symlink(target.c_str(), Path("LINK.DAT").c_str()), 0);
  ASSERT_EQ(symlink(target.c_str(), Path("link2.ndx").c_str()), 0);  // found by its upper case
  // This target does not exist. A create that followed the link would make new.dat in the outside
  // directory, which the listing of that directory below would show.
  ASSERT_EQ(symlink((outside.dir() + "new.dat").c_str(), Path("DANGLE.DAT").c_str()), 0);
  ASSERT_EQ(symlink(outside.dir().c_str(), Path("LINKDIR").c_str()), 0);
  // Source for the refused Rename and Replace calls. It must outlast all of them with its contents
  // unchanged.
  WriteHostFile(Path("SOURCE.DAT"), "packet data");

  // LINK.DAT and DANGLE.DAT are met by their exact spelling and LINK2.NDX by the directory scan,
  // so both ways of finding a name have to refuse a link.
  for (const char* link : {"LINK.DAT", "LINK2.NDX", "DANGLE.DAT"}) {
    SCOPED_TRACE(link);
    const std::string name = Path(link);
    std::unique_ptr<File> file;
    EXPECT_EQ(fs_.Open(name, OpenMode::kRead, &file), kAccessDenied);
    EXPECT_EQ(fs_.Open(name, OpenMode::kReadWrite, &file), kAccessDenied);
    EXPECT_EQ(fs_.Open(name, OpenMode::kCreate, &file), kAccessDenied);
    std::uint32_t stamp = 0;
    EXPECT_EQ(fs_.GetStamp(name, &stamp), kAccessDenied);
    EXPECT_EQ(fs_.SetStamp(name, PackStamp({2001, 7, 9, 8, 5, 0})), kAccessDenied);
    EXPECT_EQ(fs_.Rename(Path("SOURCE.DAT"), name), kAccessDenied);
    EXPECT_EQ(fs_.Replace(Path("SOURCE.DAT"), name), kAccessDenied);
    EXPECT_EQ(fs_.Remove(name), kAccessDenied);
    EXPECT_EQ(FoundNames(fs_, name), Names{});
  }
  EXPECT_EQ(FoundNames(fs_, Path("*.*")), Names{"SOURCE.DAT"});
  // LINKDIR is the one name here without a dot, so an empty answer to "*" shows that a link to a
  // directory is left out as well.
  EXPECT_EQ(FoundNames(fs_, Path("*")), Names{});

  EXPECT_EQ(ReadHostFile(target), "precious");
  EXPECT_EQ(HostMtime(target), 1000000000);
  EXPECT_EQ(HostEntries(outside.dir()), Names{"target.dat"});
  EXPECT_EQ(ReadHostFile(Path("SOURCE.DAT")), "packet data");
  EXPECT_TRUE(IsHostSymlink(Path("LINK.DAT")));

  // Only the links go, the dangling one and the one to a directory included; the files they point
  // to stay.
  EXPECT_EQ(fs_.RemoveSymlinks(temp_.dir()), kOk);
  EXPECT_EQ(fs_.RemoveSymlinks(temp_.dir() + "MISSING/"), kOk);  // no directory: no link
  EXPECT_EQ(HostEntries(temp_.dir()), Names{"SOURCE.DAT"});
  EXPECT_EQ(ReadHostFile(target), "precious");
  EXPECT_EQ(HostEntries(outside.dir()), Names{"target.dat"});
}

// Find must pass over whatever is not an ordinary file, and so must the calls that act on a name,
// or a "delete all matches" would reach things MS-DOS could not have named.
TEST_F(PosixFileSystemTest, DirectoriesPipesDotFilesAndWildcardNamesAreNotOrdinary) {
  WriteHostFile(Path("001.NDX"), "ndx");
  ASSERT_EQ(mkdir(Path("SUBDIR.NDX").c_str(), 0755), 0);
  ASSERT_EQ(mkfifo(Path("PIPE.NDX").c_str(), 0644), 0);
  WriteHostFile(Path(".hidden.ndx"), "dot");
  WriteHostFile(Path("A*.NDX"), "star");
  WriteHostFile(Path("Q?.NDX"), "question");

  EXPECT_EQ(FoundNames(fs_, Path("*.NDX")), Names{"001.NDX"});
  // Each name is now asked for directly. "A*.NDX" and "Q?.NDX" even match themselves as patterns,
  // and still must not be found.
  for (const char* name : {"SUBDIR.NDX", "PIPE.NDX", ".hidden.ndx", "A*.NDX", "Q?.NDX"}) {
    EXPECT_EQ(FoundNames(fs_, Path(name)), Names{}) << name;
  }
  std::unique_ptr<File> file;
  EXPECT_EQ(fs_.Open(Path("SUBDIR.NDX"), OpenMode::kRead, &file), kAccessDenied);
  EXPECT_EQ(fs_.Open(Path("SUBDIR.NDX"), OpenMode::kCreate, &file), kAccessDenied);
  // A pipe must be refused, not waited on for a writer.
  EXPECT_EQ(fs_.Open(Path("PIPE.NDX"), OpenMode::kRead, &file), kAccessDenied);
  EXPECT_EQ(fs_.Open(Path("PIPE.NDX"), OpenMode::kReadWrite, &file), kAccessDenied);
  EXPECT_EQ(fs_.Remove(Path("SUBDIR.NDX")), kAccessDenied);
  // The file exists under exactly this name, yet a name with a wildcard must not open. Only the
  // refusal is fixed here, not which error it gives.
  EXPECT_NE(fs_.Open(Path("A*.NDX"), OpenMode::kReadWrite, &file), kOk);

  // Removing everything found removes only the ordinary file.
  for (const std::string& found : FoundNames(fs_, Path("*.*"))) {
    EXPECT_EQ(fs_.Remove(Path(found)), kOk) << found;
  }
  EXPECT_EQ(HostEntries(temp_.dir()),
            (Names{".hidden.ndx", "A*.NDX", "PIPE.NDX", "Q?.NDX", "SUBDIR.NDX"}));
  EXPECT_EQ(ReadHostFile(Path("A*.NDX")), "star");
}

// Tests run as root in CI, where the host's own permission checks do not
// apply: the missing write bits alone must make the file read-only.
TEST_F(PosixFileSystemTest, AFileWithoutWriteBitsIsReadOnlyForEveryone) {
  WriteHostFile(Path("ro.dat"), "keep");
  // A known time lets the check below show that the refused SetStamp changed nothing.
  SetHostMtime(Path("ro.dat"), 1000000000);
  ASSERT_EQ(chmod(Path("ro.dat").c_str(), 0444), 0);
  WriteHostFile(Path("SRC.DAT"), "other");

  std::unique_ptr<File> file;
  EXPECT_EQ(fs_.Open(Path("RO.DAT"), OpenMode::kReadWrite, &file), kAccessDenied);
  EXPECT_EQ(fs_.Open(Path("RO.DAT"), OpenMode::kCreate, &file), kAccessDenied);
  EXPECT_EQ(fs_.Remove(Path("RO.DAT")), kAccessDenied);
  EXPECT_EQ(fs_.SetStamp(Path("RO.DAT"), PackStamp({2001, 7, 9, 8, 5, 0})), kAccessDenied);
  EXPECT_EQ(fs_.Replace(Path("SRC.DAT"), Path("RO.DAT")), kAccessDenied);
  // Succeeds only if the refused Replace left its source in place. It also clears the directory
  // for the listing that follows.
  ASSERT_EQ(fs_.Remove(Path("SRC.DAT")), kOk);

  EXPECT_EQ(HostEntries(temp_.dir()), Names{"ro.dat"});
  EXPECT_EQ(ReadHostFile(Path("ro.dat")), "keep");
  EXPECT_EQ(HostMtime(Path("ro.dat")), 1000000000);
  std::string data;
  // The missing write bits do not stand in the way of reading.
  EXPECT_EQ(ReadAll("RO.DAT", &data), kOk);
  EXPECT_EQ(data, "keep");
  EXPECT_EQ(FoundNames(fs_, Path("RO.DAT")), Names{"ro.dat"});  // read-only files are ordinary
}

TEST_F(PosixFileSystemTest, MissingFilesAndDirectoriesGiveTheirErrorNumbers) {
  WriteHostFile(Path("FILE.DAT"), "x");
  const std::string missing = Path("MISSING.DAT");
  const std::string no_dir = Path("NODIR/FILE.DAT");
  // Uses an ordinary file as if it were a directory; this counts as a missing path, not a missing
  // file.
  const std::string through_file = Path("FILE.DAT/X.DAT");
  std::unique_ptr<File> file;
  std::uint32_t stamp = 0;
  DirectoryId id;

  // The calls run while the table is being filled, from top to bottom, and are compared only
  // afterwards. They share one directory, so a call that wrongly succeeded could also change the
  // results of those below it. kFileNotFound means the directory is there but the name is not;
  // kPathNotFound means the way to the name fails, or the host cannot hold the name, such as 300
  // letters where Linux allows 255 bytes.
  const struct {
    const char* what;
    Status got;
    Status expected;
  } cases[] = {
      {"open missing", fs_.Open(missing, OpenMode::kRead, &file), kFileNotFound},
      {"open missing rw", fs_.Open(missing, OpenMode::kReadWrite, &file), kFileNotFound},
      {"remove missing", fs_.Remove(missing), kFileNotFound},
      {"rename missing", fs_.Rename(missing, Path("NEW.DAT")), kFileNotFound},
      {"replace missing", fs_.Replace(missing, Path("FILE.DAT")), kFileNotFound},
      {"get stamp missing", fs_.GetStamp(missing, &stamp), kFileNotFound},
      {"set stamp missing", fs_.SetStamp(missing, 0), kFileNotFound},
      {"open no dir", fs_.Open(no_dir, OpenMode::kRead, &file), kPathNotFound},
      {"create no dir", fs_.Open(no_dir, OpenMode::kCreate, &file), kPathNotFound},
      {"remove no dir", fs_.Remove(no_dir), kPathNotFound},
      {"rename into no dir", fs_.Rename(Path("FILE.DAT"), no_dir), kPathNotFound},
      {"create through a file", fs_.Open(through_file, OpenMode::kCreate, &file), kPathNotFound},
      {"id of no dir", fs_.GetDirectoryId(Path("NODIR/"), &id), kPathNotFound},
      {"id of a file", fs_.GetDirectoryId(Path("FILE.DAT"), &id), kPathNotFound},
      {"name too long for the host", fs_.Open(Path(std::string(300, 'N')), OpenMode::kCreate, &file),
       kPathNotFound},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.expected) << c.what;
  // Shows that no refused create or rename left anything behind.
  EXPECT_EQ(HostEntries(temp_.dir()), Names{"FILE.DAT"});
}

TEST_F(PosixFileSystemTest, FilesReadWriteSeekAndTruncateInPlace) {
  std::unique_ptr<File> file;
  ASSERT_EQ(fs_.Open(Path("MESSAGES.DAT"), OpenMode::kCreate, &file), kOk);
  ASSERT_EQ(file->Write("hello world", 11), kOk);
  // Truncate cuts at the current position, not at a length given to it: with the position at 5,
  // "hello world" becomes "hello" and the size 5.
  ASSERT_EQ(file->Seek(5), kOk);
  ASSERT_EQ(file->Truncate(), kOk);
  std::int64_t size = 0;
  ASSERT_EQ(file->Size(&size), kOk);
  EXPECT_EQ(size, 5);
  // Reading from offset 1 of "hello" gives the four bytes "ello"; asking for 32 is no error.
  ASSERT_EQ(file->Seek(1), kOk);
  char buf[32];
  std::size_t got = 0;
  ASSERT_EQ(file->Read(buf, sizeof buf, &got), kOk);
  EXPECT_EQ(std::string(buf, got), "ello");
  ASSERT_EQ(file->Close(), kOk);
  // The object outlives its Close and answers later calls with kFileNotOpen. It must not use the
  // old descriptor number, which the host may have given to another file by then.
  EXPECT_EQ(file->Close(), kFileNotOpen);
  EXPECT_EQ(file->Read(buf, sizeof buf, &got), kFileNotOpen);

  ASSERT_EQ(fs_.Open(Path("MESSAGES.DAT"), OpenMode::kRead, &file), kOk);
  EXPECT_EQ(file->Write("x", 1), kAccessDenied);
  EXPECT_EQ(ReadHostFile(Path("MESSAGES.DAT")), "hello");

  // Descriptors are not handed on to the archivers the tool starts.
  ASSERT_EQ(fs_.Open(Path("MESSAGES.DAT"), OpenMode::kReadWrite, &file), kOk);
  // Every entry of /proc/self/fd is a link to what that descriptor has open, so the file's
  // descriptors can be found by comparing paths. The link holds the resolved absolute path, so
  // temp_.dir() must be spelled that way too.
  int cloexec_count = 0, open_count = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    // A link that cannot be read is skipped, as a descriptor may be gone by the time its entry is
    // looked at.
    std::error_code ec;
    const auto where = std::filesystem::read_symlink(entry.path(), ec);
    if (ec || where.string() != Path("MESSAGES.DAT")) continue;
    ++open_count;
    const int fd = std::atoi(entry.path().filename().c_str());
    if (fcntl(fd, F_GETFD) & FD_CLOEXEC) ++cloexec_count;
  }
  // The file opened for reading above was never closed explicitly; the second Open replaced it in
  // the pointer. A count of one shows that its descriptor went with it.
  EXPECT_EQ(open_count, 1);
  EXPECT_EQ(cloexec_count, 1);
}

TEST_F(PosixFileSystemTest, StampsAreLocalTimeAtTwoSecondResolution) {
  // Fixes local time at UTC minus five hours without daylight saving, so the numbers below hold on
  // any machine.
  ScopedTimeZone zone("EST5");
  WriteHostFile(Path("BLT-1.5"), "bulletin");

  // The odd second is lost: 31 goes in and 30 comes back.
  ASSERT_EQ(fs_.SetStamp(Path("blt-1.5"), PackStamp({2019, 12, 20, 8, 5, 31})), kOk);
  std::uint32_t stamp = 0;
  ASSERT_EQ(fs_.GetStamp(Path("BLT-1.5"), &stamp), kOk);
  EXPECT_EQ(stamp, PackStamp({2019, 12, 20, 8, 5, 30}));
  // 08:05:30 in a zone five hours behind UTC.
  EXPECT_EQ(HostMtime(Path("BLT-1.5")), 1576847130);

  SetHostMtime(Path("BLT-1.5"), 1577836800);  // 2020-01-01 00:00:00 UTC
  ASSERT_EQ(fs_.GetStamp(Path("BLT-1.5"), &stamp), kOk);
  EXPECT_EQ(stamp, PackStamp({2019, 12, 31, 19, 0, 0}));

  SetHostMtime(Path("BLT-1.5"), 86400 * 365);  // 1971: before any packed stamp
  // A time too early for a stamp is no error: the call succeeds and gives 0.
  ASSERT_EQ(fs_.GetStamp(Path("BLT-1.5"), &stamp), kOk);
  EXPECT_EQ(stamp, 0u);
}

TEST_F(PosixFileSystemTest, ReplaceRenamesOverAWritableOrdinaryFileOnly) {
  WriteHostFile(Path("NEW.TMP"), "new");
  WriteHostFile(Path("bbs.set"), "old");
  // The old file is found as bbs.set, but the name left behind is the caller's BBS.SET. Both
  // spellings side by side would mean that the target had not been replaced.
  ASSERT_EQ(fs_.Replace(Path("NEW.TMP"), Path("BBS.SET")), kOk);
  EXPECT_EQ(HostEntries(temp_.dir()), Names{"BBS.SET"});
  EXPECT_EQ(ReadHostFile(Path("BBS.SET")), "new");

  WriteHostFile(Path("NEW.TMP"), "newer");
  ASSERT_EQ(fs_.Replace(Path("new.tmp"), Path("FRESH.SET")), kOk);  // no target yet
  EXPECT_EQ(HostEntries(temp_.dir()), (Names{"BBS.SET", "FRESH.SET"}));

  ASSERT_EQ(chmod(Path("BBS.SET").c_str(), 0444), 0);
  ASSERT_EQ(mkdir(Path("DIR.SET").c_str(), 0755), 0);
  // A refused Replace must leave both sides alone: the read-only file or the directory in the way,
  // and the source with its newer contents.
  EXPECT_EQ(fs_.Replace(Path("FRESH.SET"), Path("BBS.SET")), kAccessDenied);
  EXPECT_EQ(fs_.Replace(Path("FRESH.SET"), Path("dir.set")), kAccessDenied);
  EXPECT_EQ(ReadHostFile(Path("BBS.SET")), "new");
  EXPECT_EQ(ReadHostFile(Path("FRESH.SET")), "newer");
  EXPECT_EQ(HostEntries(temp_.dir()), (Names{"BBS.SET", "DIR.SET", "FRESH.SET"}));
}

struct HostAccess {
  mode_t bits = 0;
  uid_t owner = 0;
  gid_t group = 0;
};
// Looks at the path itself, not through a link, and keeps the permission bits without the file
// type. For a missing path it records a test failure and still returns, with all fields 0.
HostAccess AccessOf(const std::string& path) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) ADD_FAILURE() << "no " << path;
  return {static_cast<mode_t>(st.st_mode & 07777), st.st_uid, st.st_gid};
}

TEST_F(PosixFileSystemTest, AReplacedFileHandsOnItsPermissionsAndOwner) {
  const struct {
    const char* what;
    mode_t bits;
  } cases[] = {
      {"private to the user", 0600},
      {"shared with the group", 0640},
      {"readable by everyone", 0644},
      {"writable by the group", 0660},
  };
  for (const auto& c : cases) {
    WriteHostFile(Path("DEMO.TWY"), "old");
    ASSERT_EQ(chmod(Path("DEMO.TWY").c_str(), c.bits), 0);
    WriteHostFile(Path("DEMO.TWY.NEW"), "new");
    // These bits differ from those of every case, so a Replace that simply kept the new file's
    // mode would fail each time. chmod sets them exactly, where the umask could have taken some
    // away.
    ASSERT_EQ(chmod(Path("DEMO.TWY.NEW").c_str(), 0666), 0);
    ASSERT_EQ(fs_.Replace(Path("DEMO.TWY.NEW"), Path("demo.twy")), kOk) << c.what;
    EXPECT_EQ(AccessOf(Path("demo.twy")).bits, c.bits) << c.what;
    EXPECT_EQ(ReadHostFile(Path("demo.twy")), "new") << c.what;
    // Replace left the name in lower case. If it stayed, the next round's DEMO.TWY would become a
    // second file beside it.
    ASSERT_EQ(unlink(Path("demo.twy").c_str()), 0);
  }

  // A new name keeps what its file was created with (the umask's bits).
  WriteHostFile(Path("DEMO.SET.$ST"), "lines");
  ASSERT_EQ(chmod(Path("DEMO.SET.$ST").c_str(), 0640), 0);
  ASSERT_EQ(fs_.Replace(Path("DEMO.SET.$ST"), Path("DEMO.SET")), kOk);
  EXPECT_EQ(AccessOf(Path("DEMO.SET")).bits, 0640u);

  // Owner and group go over where the caller may give them (root may).
  if (geteuid() != 0) GTEST_SKIP() << "handing on another owner needs root";
  WriteHostFile(Path("OTHER.SET.$ST"), "lines");
  ASSERT_EQ(chown(Path("DEMO.SET").c_str(), 4321, 8765), 0);
  ASSERT_EQ(fs_.Replace(Path("OTHER.SET.$ST"), Path("DEMO.SET")), kOk);
  const HostAccess access = AccessOf(Path("DEMO.SET"));
  EXPECT_EQ(access.owner, 4321u);
  EXPECT_EQ(access.group, 8765u);
  EXPECT_EQ(access.bits, 0640u);
}

TEST_F(PosixFileSystemTest, ANameWithoutWildcardsTouchesOneFileOfTwoThatDifferInCase) {
  // Two packets that MS-DOS would take for one, made on the host.
  const auto two_packets = [this] {
    for (const std::string& name : HostEntries(temp_.dir())) {
      std::filesystem::remove(Path(name));
    }
    WriteHostFile(Path("DEMO.QWK"), "upper");
    WriteHostFile(Path("demo.qwk"), "lower");
  };
  two_packets();
  ASSERT_EQ(fs_.Remove(Path("DEMO.QWK")), kOk);
  EXPECT_EQ(HostEntries(temp_.dir()), Names{"demo.qwk"});

  two_packets();
  ASSERT_EQ(fs_.Remove(Path("demo.qwk")), kOk);
  EXPECT_EQ(HostEntries(temp_.dir()), Names{"DEMO.QWK"});

  two_packets();
  // The exact spelling decides which of the two moves; the contents of the other are checked to be
  // sure they were not swapped.
  ASSERT_EQ(fs_.Rename(Path("demo.qwk"), Path("OLD.QWK")), kOk);
  EXPECT_EQ(HostEntries(temp_.dir()), (Names{"DEMO.QWK", "OLD.QWK"}));
  EXPECT_EQ(ReadHostFile(Path("DEMO.QWK")), "upper");

  two_packets();
  WriteHostFile(Path("NEW.TMP"), "new");
  // Here too the exact match wins over the other spelling: demo.qwk gets the new contents and
  // DEMO.QWK keeps "upper".
  ASSERT_EQ(fs_.Replace(Path("NEW.TMP"), Path("demo.qwk")), kOk);
  EXPECT_EQ(HostEntries(temp_.dir()), (Names{"DEMO.QWK", "demo.qwk"}));
  EXPECT_EQ(ReadHostFile(Path("DEMO.QWK")), "upper");
  EXPECT_EQ(ReadHostFile(Path("demo.qwk")), "new");

  // A spelling that is neither finds one of them, always the same one.
  two_packets();
  // As with "A.txt" earlier, the name first in byte order is taken, so DEMO.QWK goes and demo.qwk
  // stays.
  ASSERT_EQ(fs_.Remove(Path("Demo.Qwk")), kOk);
  EXPECT_EQ(HostEntries(temp_.dir()), Names{"demo.qwk"});
}

TEST_F(PosixFileSystemTest, ASearchThatCannotReadItsDirectoryFails) {
  WriteHostFile(Path("A.NDX"), "a");
  // Starting from a stale entry shows that Find empties the list even when it finds nothing or
  // fails.
  std::vector<std::string> found{"stale"};
  EXPECT_EQ(fs_.Find(Path("missing/*.NDX"), &found), kOk);  // no directory: no match
  EXPECT_TRUE(found.empty());

  // No descriptor left for the directory: the search fails, and finds nothing.
  struct rlimit saved {};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
  struct rlimit low = saved;
  // Only the soft limit is lowered, which needs no privilege to raise again. A low limit also
  // keeps the loop below short.
  low.rlim_cur = 64;
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
  std::vector<int> held;
  // Copies standard error until dup fails, which uses up every descriptor the limit allows.
  for (int fd; (fd = dup(2)) >= 0;) held.push_back(fd);
  found = {"stale"};
  // Results are only stored while descriptors are used up, and checked after they are given back.
  // A failing ASSERT here would leave the test early, with the process still unable to open
  // anything.
  const Status searched = fs_.Find(Path("*.NDX"), &found);
  std::vector<DirectoryEntry> entries;
  const Status listed = fs_.ListDirectory(temp_.dir(), &entries);
  std::unique_ptr<File> file;
  const Status opened = fs_.Open(Path("a.ndx"), OpenMode::kRead, &file);  // needs the scan
  for (const int fd : held) close(fd);
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0);
  EXPECT_EQ(searched, kTooManyOpenFiles);
  EXPECT_TRUE(found.empty());
  EXPECT_EQ(listed, kTooManyOpenFiles);
  EXPECT_TRUE(entries.empty());
  EXPECT_EQ(opened, kTooManyOpenFiles);
  EXPECT_EQ(FoundNames(fs_, Path("*.NDX")), Names{"A.NDX"});
}

TEST_F(PosixFileSystemTest, FilesAndDirectoriesArePutDownOnTheDisk) {
  WriteHostFile(Path("DEMO.TWY.NEW"), "new");
  // Sync has to work on a file opened only for reading as well.
  for (const OpenMode mode : {OpenMode::kRead, OpenMode::kReadWrite}) {
    std::unique_ptr<File> file;
    ASSERT_EQ(fs_.Open(Path("DEMO.TWY.NEW"), mode, &file), kOk);
    EXPECT_EQ(file->Sync(), kOk);
    ASSERT_EQ(file->Close(), kOk);
    EXPECT_EQ(file->Sync(), kFileNotOpen);
  }
  ASSERT_EQ(mkdir(Path("pk").c_str(), 0755), 0);
  // A directory is accepted with or without its trailing slash; a file in its place counts as a
  // missing path.
  EXPECT_EQ(fs_.SyncDirectory(temp_.dir()), kOk);
  EXPECT_EQ(fs_.SyncDirectory(Path("pk/")), kOk);
  EXPECT_EQ(fs_.SyncDirectory(Path("pk")), kOk);
  EXPECT_EQ(fs_.SyncDirectory(Path("missing/")), kPathNotFound);
  EXPECT_EQ(fs_.SyncDirectory(Path("DEMO.TWY.NEW")), kPathNotFound);

  const std::filesystem::path saved = std::filesystem::current_path();
  std::filesystem::current_path(Path("pk"));
  // The empty name stands for the current directory. That directory belongs to the whole process,
  // so it is restored before the result is checked.
  const Status current = fs_.SyncDirectory("");
  std::filesystem::current_path(saved);
  EXPECT_EQ(current, kOk);
}

// StartWriteOut writes the data out on a thread of its own while the caller
// reads on. A failure there is Sync's to report even when the fsync after it
// succeeds: the host tells a write error to one call only.
TEST_F(PosixFileSystemTest, AFailureOfTheWritingStartedAheadIsReportedBySync) {
  if (!RunShell("command -v strace")) GTEST_SKIP() << "strace is not installed";
  const struct {
    const char* inject;  // strace's fault, in every process
    int status;          // what Sync gives
  } cases[] = {
      {"", 0},
      {"sync_file_range:error=EIO", 101},
      {"sync_file_range:error=ENOSPC", 101},
      {"sync_file_range:error=EINVAL", 0},  // a file system without it: fsync does it all
      {"fsync:error=EIO", 101},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.inject);
    // The first case has no fault to inject, so the option is left out and the probe must succeed
    // under strace alone.
    const std::string inject = *c.inject ? std::string(" -e inject=") + c.inject : "";
    // The leak check of a sanitized build cannot run under strace's ptrace.
    EXPECT_EQ(ShellExitCode("ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0\" "
                            "strace -f -qq -o /dev/null" +
                            inject + " " WRITE_OUT_PROBE " " + ShellQuote(Path("DEMO.TWY.NEW"))),
              c.status);
  }
}

TEST_F(PosixFileSystemTest, RenameRefusesAnExistingTargetButChangesLetterCase) {
  WriteHostFile(Path("a.ndx"), "a");
  WriteHostFile(Path("B.NDX"), "b");
  // The target exists as B.NDX and is found whatever its case, so the rename is refused rather
  // than writing over it.
  EXPECT_EQ(fs_.Rename(Path("A.NDX"), Path("b.ndx")), kAccessDenied);
  EXPECT_EQ(ReadHostFile(Path("B.NDX")), "b");

  // The name found for the target is the source itself, which must not count as an existing file
  // in the way. Renaming to the very same spelling succeeds and changes nothing.
  ASSERT_EQ(fs_.Rename(Path("a.ndx"), Path("A.NDX")), kOk);
  ASSERT_EQ(fs_.Rename(Path("A.NDX"), Path("A.NDX")), kOk);
  EXPECT_EQ(HostEntries(temp_.dir()), (Names{"A.NDX", "B.NDX"}));
  EXPECT_EQ(ReadHostFile(Path("A.NDX")), "a");
}

TEST_F(PosixFileSystemTest, CheckProgramFollowsLinksAndTellsMissingExecutePermission) {
  WriteHostFile(Path("unzip"), "#!/bin/sh\n");
  ASSERT_EQ(chmod(Path("unzip").c_str(), 0755), 0);
  WriteHostFile(Path("plain"), "text");
  ASSERT_EQ(chmod(Path("plain").c_str(), 0644), 0);
  ASSERT_EQ(mkdir(Path("bindir").c_str(), 0755), 0);
  ASSERT_EQ(symlink(Path("unzip").c_str(), Path("unzip-link").c_str()), 0);
  ASSERT_EQ(symlink(Path("plain").c_str(), Path("plain-link").c_str()), 0);
  ASSERT_EQ(symlink(Path("missing").c_str(), Path("dangling").c_str()), 0);

  // Root passes access(X_OK) for a file without any execute bit; the
  // mode bits decide for root too.
  const struct {
    const char* name;
    Status expected;
  } cases[] = {{"unzip", kOk},
               {"unzip-link", kOk},
               {"plain", kAccessDenied},
               {"plain-link", kAccessDenied},
               {"bindir", kFileNotFound},
               {"dangling", kFileNotFound},
               {"missing", kFileNotFound}};
  for (const auto& c : cases) EXPECT_EQ(fs_.CheckProgram(Path(c.name)), c.expected) << c.name;
}

TEST_F(PosixFileSystemTest, DirectoryIdsTellWhetherTwoTextsNameOneDirectory) {
  ASSERT_EQ(mkdir(Path("WORK").c_str(), 0755), 0);
  // Unlike the calls on files, GetDirectoryId follows links: an alias must give the same id as the
  // directory it leads to.
  ASSERT_EQ(symlink(Path("WORK").c_str(), Path("ALIAS").c_str()), 0);
  DirectoryId work, work_dot, alias, top, current;
  ASSERT_EQ(fs_.GetDirectoryId(Path("WORK/"), &work), kOk);
  ASSERT_EQ(fs_.GetDirectoryId(Path("WORK/./"), &work_dot), kOk);
  ASSERT_EQ(fs_.GetDirectoryId(Path("ALIAS/"), &alias), kOk);
  ASSERT_EQ(fs_.GetDirectoryId(temp_.dir(), &top), kOk);
  EXPECT_EQ(work, work_dot);
  EXPECT_EQ(work, alias);
  EXPECT_NE(work, top);

  const std::filesystem::path saved = std::filesystem::current_path();
  std::filesystem::current_path(Path("WORK"));
  // The current directory is changed only around this call and restored before the assertion,
  // which could otherwise end the test while still inside WORK.
  const Status status = fs_.GetDirectoryId("", &current);
  std::filesystem::current_path(saved);
  ASSERT_EQ(status, kOk);
  EXPECT_EQ(current, work);
}

TEST_F(PosixFileSystemTest, MakeDirectoryMakesOneLevelForItsOwnerOnly) {
  ASSERT_EQ(fs_.MakeDirectory(Path("CONFIG/")), kOk);
  struct stat st {};
  ASSERT_EQ(stat(Path("CONFIG").c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // A name already taken gives kAccessDenied, whether by a directory or by a file; a parent that
  // is missing or is a file gives kPathNotFound, and no parent is made on the way.
  EXPECT_EQ(fs_.MakeDirectory(Path("CONFIG")), kAccessDenied);
  WriteHostFile(Path("FILE"), "x");
  EXPECT_EQ(fs_.MakeDirectory(Path("FILE/")), kAccessDenied);
  EXPECT_EQ(fs_.MakeDirectory(Path("MISSING/CONFIG/")), kPathNotFound);
  EXPECT_EQ(fs_.MakeDirectory(Path("FILE/CONFIG/")), kPathNotFound);
}

TEST_F(PosixFileSystemTest, RemoveDirectoryTakesOnlyAnEmptyDirectoryAndNeverALink) {
  ASSERT_EQ(mkdir(Path("EMPTY").c_str(), 0700), 0);
  ASSERT_EQ(mkdir(Path("FULL").c_str(), 0700), 0);
  WriteHostFile(Path("FULL/x"), "x");
  ASSERT_EQ(symlink(Path("EMPTY").c_str(), Path("LINK").c_str()), 0);
  WriteHostFile(Path("FILE"), "x");

  // The trailing slash makes the host resolve the link, and its target is empty and could be
  // removed. The link has to be recognised without the slash; that EMPTY is still there afterwards
  // proves it.
  EXPECT_EQ(fs_.RemoveDirectory(Path("LINK/")), kPathNotFound);
  EXPECT_EQ(fs_.RemoveDirectory(Path("FILE")), kPathNotFound);
  EXPECT_EQ(fs_.RemoveDirectory(Path("FULL")), kAccessDenied);
  EXPECT_EQ(fs_.RemoveDirectory(Path("MISSING/")), kPathNotFound);
  EXPECT_TRUE(std::filesystem::is_directory(Path("EMPTY")));
  // Comes last because the link above needs EMPTY as its target.
  EXPECT_EQ(fs_.RemoveDirectory(Path("EMPTY/")), kOk);
  EXPECT_FALSE(std::filesystem::exists(Path("EMPTY")));
  EXPECT_TRUE(std::filesystem::exists(Path("FULL/x")));
}

// A small tmpfs stands for a full disk.
class FullDiskTest : public PosixFileSystemTest {
 protected:
  // A skip or a fatal failure here keeps the test body from running, so the body can rely on the
  // small file system being mounted.
  void SetUp() override {
    mount_point_ = Path("full");
    ASSERT_EQ(mkdir(mount_point_.c_str(), 0755), 0);
    mount_.emplace(mount_point_, "64k");
    if (!mount_->mounted()) {
      GTEST_SKIP() << "cannot mount a 64 KiB tmpfs to fill (" << mount_->error()
                   << "); the full-disk tests need root";
    }
  }

  std::string mount_point_;
  // Made in SetUp, once its mount point exists. As a member of the derived class it is destroyed
  // before temp_, while the directory around it is still there.
  std::optional<TmpfsMount> mount_;
};

TEST_F(FullDiskTest, AWriteToAFullFileSystemIs101) {
  std::unique_ptr<File> file;
  ASSERT_EQ(fs_.Open(mount_point_ + "/MESSAGES.DAT", OpenMode::kCreate, &file), kOk);
  const std::string block(4096, 'm');
  Status status = kOk;
  std::size_t written = 0;
  // Stops after 1 MiB even if no write fails, so a mount without a working limit gives a failed
  // check instead of an endless loop. With 64 KiB of room at most 16 blocks of 4096 bytes can
  // succeed.
  while (status == kOk && written < 1024 * 1024) {
    status = file->Write(block.data(), block.size());
    if (status == kOk) written += block.size();
  }
  EXPECT_EQ(status, kDiskWriteError);
  EXPECT_LE(written, 64u * 1024);
  // The failed write has already been checked; what Close gives after it is dropped on purpose.
  file->Close().IgnoreError();

  // One write bigger than the room left: part of it lands, then the disk is
  // full.
  ASSERT_EQ(fs_.Remove(mount_point_ + "/MESSAGES.DAT"), kOk);
  ASSERT_EQ(fs_.Open(mount_point_ + "/PERSONAL.NDX", OpenMode::kCreate, &file), kOk);
  const std::string big(200 * 1024, 'n');
  EXPECT_EQ(file->Write(big.data(), big.size()), kDiskWriteError);
  file->Close().IgnoreError();

  // A short write once the disk is full, as a text file's one buffered line.
  ASSERT_EQ(fs_.Open(mount_point_ + "/CONTROL.DAT", OpenMode::kCreate, &file), kOk);
  const std::string line = std::string(250, 'c') + "\r\n";
  EXPECT_EQ(file->Write(line.data(), line.size()), kDiskWriteError);
  file->Close().IgnoreError();
}

TEST_F(PosixFileSystemTest, ListDirectoryShowsEveryEntryAndWhichAreOrdinary) {
  WriteHostFile(Path("News"), "mine");
  WriteHostFile(Path(".profile"), "hidden");
  WriteHostFile(Path("a*b"), "wild");
  ASSERT_EQ(mkdir(Path("src").c_str(), 0755), 0);
  // The target is an ordinary file, but the link must be listed with neither mark.
  ASSERT_EQ(symlink(Path("News").c_str(), Path("todo.idx").c_str()), 0);
  ASSERT_EQ(mkfifo(Path("pipe").c_str(), 0644), 0);

  std::vector<DirectoryEntry> entries;
  ASSERT_EQ(fs_.ListDirectory(temp_.dir(), &entries), kOk);
  std::vector<std::string> seen;
  for (const DirectoryEntry& e : entries) {
    seen.push_back(e.name + (e.ordinary ? " ordinary" : "") + (e.directory ? " directory" : ""));
  }
  // The order is by bytes, with "News" before "a*b", unlike the order of Find, which ignores case.
  // The hidden file, the wildcard name, the pipe and the link are listed but are not ordinary.
  EXPECT_EQ(seen, (std::vector<std::string>{".profile", "News ordinary", "a*b", "pipe",
                                            "src directory", "todo.idx"}));
  ASSERT_EQ(fs_.ListDirectory(Path("src/"), &entries), kOk);
  // The entries of the earlier listing must be gone: the list is replaced, not added to.
  EXPECT_TRUE(entries.empty());
  EXPECT_EQ(fs_.ListDirectory(Path("missing/"), &entries), kPathNotFound);
}

TEST_F(PosixFileSystemTest, ALockIsHeldUntilItIsDroppedAndRefusesWhatIsNoFile) {
  std::unique_ptr<FileLock> first, second;
  ASSERT_EQ(fs_.TryLock(Path("DEMO.LCK"), &first), kOk);
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(std::filesystem::is_regular_file(Path("DEMO.LCK")));
  // Another open of the file (as another process would make) finds it
  // held, under any spelling.
  ASSERT_EQ(fs_.TryLock(Path("demo.lck"), &second), kOk);
  EXPECT_EQ(second, nullptr);
  first.reset();
  ASSERT_EQ(fs_.TryLock(Path("DEMO.LCK"), &second), kOk);
  EXPECT_NE(second, nullptr);
  // Releases the lock and leaves the pointer null for the refusals checked below.
  second.reset();

  // A read-only lock file serves; a link, a directory or a pipe does not.
  WriteHostFile(Path("RO.LCK"), "");
  ASSERT_EQ(chmod(Path("RO.LCK").c_str(), 0444), 0);
  ASSERT_EQ(fs_.TryLock(Path("RO.LCK"), &first), kOk);
  EXPECT_NE(first, nullptr);
  WriteHostFile(Path("target"), "keep");
  ASSERT_EQ(symlink(Path("target").c_str(), Path("LINK.LCK").c_str()), 0);
  ASSERT_EQ(mkdir(Path("DIR.LCK").c_str(), 0755), 0);
  ASSERT_EQ(mkfifo(Path("PIPE.LCK").c_str(), 0644), 0);
  for (const char* name : {"LINK.LCK", "DIR.LCK", "PIPE.LCK"}) {
    EXPECT_EQ(fs_.TryLock(Path(name), &second), kAccessDenied) << name;
    EXPECT_EQ(second, nullptr) << name;
  }
  EXPECT_EQ(fs_.TryLock(Path("missing/DEMO.LCK"), &second), kPathNotFound);
}

TEST_F(PosixFileSystemTest, ALockDiesWithItsProcess) {
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The child tries until it has the lock, since the parent's own tries below may hold it for a
    // moment. It leaves by _exit, so it does not run the test's clean-up, which is the parent's to
    // do.
    std::unique_ptr<FileLock> lock;
    while (lock == nullptr) {
      if (fs_.TryLock(Path("DEMO.LCK"), &lock) != kOk) _exit(1);
    }
    // Holds the lock until the signal comes.
    pause();
    _exit(0);
  }
  std::unique_ptr<FileLock> lock;
  // Waits for the child to create the file, at most 500 times 2 ms, about a second.
  for (int i = 0; i < 500 && !std::filesystem::exists(Path("DEMO.LCK")); ++i) usleep(2000);
  // The child holds it once it exists; wait until a try fails.
  bool held = false;
  for (int i = 0; i < 500 && !held; ++i) {
    ASSERT_EQ(fs_.TryLock(Path("DEMO.LCK"), &lock), kOk);
    held = lock == nullptr;
    // If the parent got the lock, the child does not have it yet; dropping it at once and sleeping
    // gives the child its turn.
    lock.reset();
    if (!held) usleep(2000);
  }
  ASSERT_TRUE(held);
  // SIGKILL cannot be caught, so no destructor runs in the child and only the end of the process
  // can release the lock.
  kill(child, SIGKILL);
  int status = 0;
  // kill returns before the child is gone. Waiting for its end makes sure its descriptors are
  // closed before the last try.
  waitpid(child, &status, 0);
  ASSERT_EQ(fs_.TryLock(Path("DEMO.LCK"), &lock), kOk);
  EXPECT_NE(lock, nullptr);
}

}  // namespace
}  // namespace tarnway
