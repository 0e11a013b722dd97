/*
 * Checks the helpers' results, statuses and side effects at three levels. The path functions run
 * through tables of strings; the append and copy tests use a memory file system, with a recording
 * layer in front where the sizes or number of calls matter. Letter case, symbolic links,
 * permissions and directory trees are tried on the host's disk in temporary directories. Tests
 * that expect a failure also check what is left afterwards, since the helpers keep partial work.
 */
#include "common/file_helpers.h"

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/posix_file_system.h"
#include "platform/testing/host_files.h"
#include "platform/testing/memory_file_system.h"
#include "platform/testing/recording_file_system.h"
#include "platform/testing/temp_dir.h"
#include "platform/testing/found_names.h"

namespace tarnway {
namespace {

using Names = std::vector<std::string>;

// One table serves three functions: DirectoryOf must agree with SplitPath, and BaseName must equal
// name plus extension, which shows that no character of the path is lost between the parts.
TEST(SplitPathTest, SplitsAtTheLastSeparatorAndTheFirstDotAfterIt) {
  const struct {
    const char* path;
    const char* directory;
    const char* name;
    const char* extension;
  } cases[] = {
      {"C:\\QWK\\IN.ZIP", "C:\\QWK\\", "IN", ".ZIP"},
      {"/home/qwk/in.qwk", "/home/qwk/", "in", ".qwk"},
      {"A:FILE.TXT", "A:", "FILE", ".TXT"},
      {"FILE", "", "FILE", ""},
      {"work/", "work/", "", ""},
      {"archive.tar.gz", "", "archive", ".tar.gz"},
      {"/opt/v1.2/tarnway", "/opt/v1.2/", "tarnway", ""},
      {"mixed\\dos/unix:name.x", "mixed\\dos/unix:", "name", ".x"},
      {"", "", "", ""},
      // Host paths keep every character: no 8.3 or 67-character cuts.
      {"/a/very/long/directory/name/that/goes/on/beyond/sixty-seven/characters/"
       "averyverylongname.extension",
       "/a/very/long/directory/name/that/goes/on/beyond/sixty-seven/characters/",
       "averyverylongname", ".extension"},
  };
  for (const auto& c : cases) {
    const PathParts parts = SplitPath(c.path);
    EXPECT_EQ(parts.directory, c.directory) << c.path;
    EXPECT_EQ(parts.name, c.name) << c.path;
    EXPECT_EQ(parts.extension, c.extension) << c.path;
    EXPECT_EQ(DirectoryOf(c.path), c.directory) << c.path;
    EXPECT_EQ(BaseName(c.path), std::string(c.name) + c.extension) << c.path;
  }
}

// Dots in the directory do not count, as "/opt/v1.2/tarnway" shows, and a path with no file name
// simply gets the extension added: "work/" becomes "work/.IDX".
TEST(ChangeExtensionTest, ReplacesEverythingFromTheFirstDot) {
  const struct {
    const char* path;
    const char* extension;
    const char* expected;
  } cases[] = {
      {"/usr/bin/tarnway", ".CFG", "/usr/bin/tarnway.CFG"},
      {"TARNWAY.EXE", ".CFG", "TARNWAY.CFG"},
      {"work/DEMO.old.set", ".TMP", "work/DEMO.TMP"},
      {"C:\\QWK\\DEMO.QWK", "", "C:\\QWK\\DEMO"},
      {"/opt/v1.2/tarnway", ".CFG", "/opt/v1.2/tarnway.CFG"},
      {"work/", ".IDX", "work/.IDX"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ChangeExtension(c.path, c.extension), c.expected) << c.path;
  }
}

TEST(FileExistsTest, OrdinaryFilesMatchingTheName) {
  MemoryFileSystem fs;
  fs.AddDirectory("work/");
  fs.WriteFile("work/BLT-1.5", "b");
  // An entry that is not an ordinary file: neither its exact name nor the pattern *.NDX may find
  // it.
  fs.AddSpecialEntry("work/LINK.NDX");
  // Names match whatever their letter case. The last two rows look in a directory that does not
  // exist and outside "work/"; both count as not found.
  const struct {
    const char* name;
    bool expected;
  } cases[] = {
      {"work/BLT-1.5", true}, {"work/blt-1.5", true}, {"work/BLT*.*", true},
      {"work/B?T-1.*", true}, {"work/*.NDX", false}, {"work/LINK.NDX", false},
      {"work/BLT2", false},   {"gone/BLT-1.5", false}, {"BLT-1.5", false},
  };
  for (const auto& c : cases) EXPECT_EQ(Matches(fs, c.name), c.expected) << c.name;
}

TEST(FileExistsTest, ADirectoryOfAMatchingNameDoesNotCount) {
  TempDir temp;
  PosixFileSystem fs;
  // The directory matches both the pattern and the plain name, yet neither search may report it.
  // The file added below then makes the same pattern succeed, so the earlier result was not a
  // pattern that matches nothing.
  ASSERT_EQ(mkdir((temp.dir() + "BLT1").c_str(), 0755), 0);
  EXPECT_FALSE(Matches(fs, temp.dir() + "BLT*.*"));
  EXPECT_FALSE(Matches(fs, temp.dir() + "BLT1"));
  std::ofstream(temp.dir() + "blt2") << "x";
  EXPECT_TRUE(Matches(fs, temp.dir() + "BLT*.*"));
}

// More names than one batch of the MS-DOS search holds, on both file
// layers: every match goes, a read-only one stays, others are untouched.
TEST(EraseFilesTest, ErasesEveryMatchBeyondThreeHundred) {
  TempDir temp;
  PosixFileSystem posix;
  MemoryFileSystem memory;
  memory.AddDirectory("work/");
  // The same steps run on the host's disk and in memory, so the two layers are held to the same
  // behaviour.
  const struct {
    FileSystem* fs;
    std::string dir;
  } layers[] = {{&posix, temp.dir()}, {&memory, "work/"}};
  for (const auto& layer : layers) {
    SCOPED_TRACE(layer.dir);
    FileSystem& fs = *layer.fs;
    for (int i = 0; i < 350; ++i) {
      ASSERT_EQ(CreateDummyFile(fs, layer.dir + std::to_string(i) + ".NDX"), kOk);
    }
    ASSERT_EQ(CreateDummyFile(fs, layer.dir + "MESSAGES.DAT"), kOk);
    ASSERT_EQ(CreateDummyFile(fs, layer.dir + "KEEP.NDX"), kOk);
    // Each layer has its own way to make a file read-only; the rest of the test does not depend on
    // which is in use.
    if (&fs == &posix) {
      ASSERT_EQ(chmod((temp.dir() + "KEEP.NDX").c_str(), 0444), 0);
    } else {
      memory.SetReadOnly("work/KEEP.NDX");
    }
    // The 350 numbered files and KEEP.NDX; MESSAGES.DAT does not match.
    ASSERT_EQ(FoundNames(fs, layer.dir + "*.NDX").size(), 351u);

    // The read-only file stays and is the result; the others go all the same.
    EXPECT_EQ(EraseFiles(fs, layer.dir + "*.ndx"), kAccessDenied);
    EXPECT_EQ(FoundNames(fs, layer.dir + "*.*"), (Names{"KEEP.NDX", "MESSAGES.DAT"}));

    EXPECT_EQ(EraseFiles(fs, layer.dir + "*.TMP"), kOk);  // no match: nothing happens
    EXPECT_EQ(FoundNames(fs, layer.dir + "*.*"), (Names{"KEEP.NDX", "MESSAGES.DAT"}));
    // No wildcards here, so this takes the direct removal, which must find MESSAGES.DAT despite
    // the different letter case.
    EXPECT_EQ(EraseFiles(fs, layer.dir + "messages.dat"), kOk);
    EXPECT_EQ(FoundNames(fs, layer.dir + "*.*"), Names{"KEEP.NDX"});
  }
}

// A name without wildcards names one file, even where the host holds two
// that differ only in letter case; a pattern takes every match.
TEST(EraseFilesTest, ANameWithoutWildcardsErasesOneFile) {
  const struct {
    const char* erase;
    // What the directory holds after the erase. The exact spelling wins when it exists, so the
    // first two rows leave opposite files.
    Names left;
  } cases[] = {
      {"DEMO.QWK", {"demo.qwk"}},
      {"demo.qwk", {"DEMO.QWK"}},
      {"Demo.Qwk", {"demo.qwk"}},  // neither spelling: always the same one
      {"DEMO.QW?", {}},
      {"*.QWK", {}},
  };
  for (const auto& c : cases) {
    TempDir temp;
    PosixFileSystem fs;
    ASSERT_EQ(CreateDummyFile(fs, temp.dir() + "DEMO.QWK"), kOk);
    // Written past the file layer, which matches names whatever their letter case and could take
    // DEMO.QWK for this one.
    std::ofstream(temp.dir() + "demo.qwk") << "x";  // beside it, on the host
    EXPECT_EQ(EraseFiles(fs, temp.dir() + c.erase), kOk) << c.erase;
    EXPECT_EQ(FoundNames(fs, temp.dir() + "*.*"), c.left) << c.erase;
  }
}

class AppendFileTest : public ::testing::Test {
 protected:
  MemoryFileSystem fs_;
  // Declared after `fs_`, which it wraps and which must exist first. Tests act through this layer
  // when they count calls, and read the contents straight from `fs_`.
  RecordingFileSystem recorded_{fs_};
};

TEST_F(AppendFileTest, AppendsToTheEndOrMakesACopy) {
  fs_.WriteFile("NEW.DAT", "new files\r\n");
  fs_.WriteFile("OLD.DAT", "old files\r\n");
  EXPECT_EQ(AppendFile(fs_, "NEW.DAT", "OLD.DAT"), kOk);
  EXPECT_EQ(fs_.ReadFile("OLD.DAT"), "old files\r\nnew files\r\n");

  // COPY.DAT does not exist, so the first open fails and the target is created: the append becomes
  // a copy.
  EXPECT_EQ(AppendFile(fs_, "NEW.DAT", "COPY.DAT"), kOk);
  EXPECT_EQ(fs_.ReadFile("COPY.DAT"), "new files\r\n");
  EXPECT_EQ(fs_.ReadFile("NEW.DAT"), "new files\r\n");
}

TEST_F(AppendFileTest, AnEmptyOrMissingSourceAppendsNothing) {
  fs_.WriteFile("EMPTY.DAT", "");
  fs_.WriteFile("OLD.DAT", "old");
  // The first read already gives zero bytes, so nothing is written and the result is success.
  EXPECT_EQ(AppendFile(fs_, "EMPTY.DAT", "OLD.DAT"), kOk);
  EXPECT_EQ(fs_.ReadFile("OLD.DAT"), "old");
  EXPECT_EQ(AppendFile(fs_, "MISSING.DAT", "OLD.DAT"), kFileNotFound);
  EXPECT_EQ(fs_.ReadFile("OLD.DAT"), "old");

  // A target that did not exist is left behind as an empty file.
  EXPECT_EQ(AppendFile(fs_, "MISSING.DAT", "NEW.DAT"), kFileNotFound);
  EXPECT_TRUE(fs_.Exists("NEW.DAT"));
  EXPECT_EQ(fs_.ReadFile("NEW.DAT"), "");
}

TEST_F(AppendFileTest, CopiesLargeFilesInWholeBufferSteps) {
  std::string big;
  // 50001 bytes make two full buffers and a rest of 10001. The letters repeat every 26 bytes and
  // 20000 is not a multiple of 26, so buffers written in the wrong order would show in the
  // comparison.
  for (int i = 0; i < 50001; ++i) big.push_back(static_cast<char>('A' + i % 26));
  fs_.WriteFile("BIG.DAT", big);
  fs_.WriteFile("OUT.DAT", "head");
  EXPECT_EQ(AppendFile(recorded_, "BIG.DAT", "OUT.DAT"), kOk);
  EXPECT_EQ(fs_.ReadFile("OUT.DAT"), "head" + big);
  EXPECT_EQ(recorded_.calls("OUT.DAT").writes, (std::vector<std::size_t>{20000, 20000, 10001}));
}

TEST_F(AppendFileTest, StopsAtAFullDiskWithWhatFitted) {
  fs_.WriteFile("BIG.DAT", std::string(50000, 'b'));
  fs_.WriteFile("OUT.DAT", "");
  // The source takes 50000 of the capacity, which leaves 30000 for the target: the first buffer of
  // 20000 fits, and half of the second.
  fs_.SetCapacity(50000 + 30000);
  EXPECT_EQ(AppendFile(recorded_, "BIG.DAT", "OUT.DAT"), kDiskWriteError);
  EXPECT_EQ(fs_.ReadFile("OUT.DAT"), std::string(30000, 'b'));
  EXPECT_EQ(recorded_.calls("BIG.DAT").reads.size(), 2u);  // no reading on after the short write
}

// On the host's disk, through the file layer: the helpers neither write
// through a symbolic link nor into a file without write bits.
TEST(HelpersOnDiskTest, SymbolicLinksAndReadOnlyFilesAreLeftAlone) {
  // The links lead into a second directory, so anything written through one would show up there.
  TempDir temp, outside;
  PosixFileSystem fs;
  const std::string target = outside.dir() + "target.dat";
  WriteHostFile(target, "precious");
  WriteHostFile(temp.dir() + "SOURCE.DAT", "packet data");
  WriteHostFile(temp.dir() + "ro.dat", "keep");
  ASSERT_EQ(chmod((temp.dir() + "ro.dat").c_str(), 0444), 0);
  ASSERT_EQ(symlink(target.c_str(), (temp.dir() + "LINK.DAT").c_str()), 0);
  // Its target does not exist: creating a file through this link would make new.dat in `outside`,
  // which the last check would find.
  ASSERT_EQ(symlink((outside.dir() + "new.dat").c_str(), (temp.dir() + "DANGLE.DAT").c_str()), 0);

  for (const char* name : {"LINK.DAT", "DANGLE.DAT"}) {
    SCOPED_TRACE(name);
    const std::string path = temp.dir() + name;
    EXPECT_EQ(AppendFile(fs, temp.dir() + "SOURCE.DAT", path), kAccessDenied);
    EXPECT_EQ(CreateDummyFile(fs, path), kAccessDenied);
    EXPECT_FALSE(Matches(fs, path));
  }
  // The file on disk is "ro.dat"; the upper-case name must still find it and meet its missing
  // write bits.
  EXPECT_EQ(AppendFile(fs, temp.dir() + "SOURCE.DAT", temp.dir() + "RO.DAT"), kAccessDenied);
  EXPECT_TRUE(Matches(fs, temp.dir() + "RO.DAT"));  // read-only files are ordinary
  // SOURCE.DAT goes and ro.dat refuses, which gives the status. The links are not ordinary files,
  // so the pattern passes them by and both remain in the list below.
  EXPECT_EQ(EraseFiles(fs, temp.dir() + "*.DAT"), kAccessDenied);

  EXPECT_EQ(HostEntries(temp.dir()), (Names{"DANGLE.DAT", "LINK.DAT", "ro.dat"}));
  EXPECT_EQ(ReadHostFile(temp.dir() + "ro.dat"), "keep");
  EXPECT_EQ(ReadHostFile(target), "precious");
  EXPECT_EQ(HostEntries(outside.dir()), Names{"target.dat"});
}

TEST(RemoveTreeTest, TakesARunsDirectoryWithWhatItHoldsButNothingALinkPointsAt) {
  TempDir temp, outside;
  PosixFileSystem fs;
  // Ends in "/", as RemoveTree requires, since it joins entry names directly to it.
  const std::string run = temp.dir() + "DEMO.77.$RN/";
  ASSERT_EQ(mkdir(run.c_str(), 0700), 0);
  ASSERT_EQ(mkdir((run + "WORK").c_str(), 0700), 0);
  ASSERT_EQ(mkdir((run + "WORK/EMPTY").c_str(), 0700), 0);
  WriteHostFile(run + "DEMO.TWY", "pending");
  WriteHostFile(run + "zi8kLm2P", "zip's temporary file");
  WriteHostFile(run + "WORK/.hidden", "x");
  WriteHostFile(run + "WORK/MESSAGES.DAT", "x");
  WriteHostFile(outside.dir() + "target.dat", "precious");
  // A link to a directory: the link must go, while the directory it points at keeps its file.
  ASSERT_EQ(symlink(outside.dir().c_str(), (run + "WORK/OUT").c_str()), 0);
  // Has the same name as a file inside the run's directory but lies beside it, so it must survive.
  WriteHostFile(temp.dir() + "DEMO.TWY", "the stored base");

  EXPECT_EQ(RemoveTree(fs, run), kOk);
  EXPECT_EQ(HostEntries(temp.dir()), Names{"DEMO.TWY"});
  EXPECT_EQ(ReadHostFile(outside.dir() + "target.dat"), "precious");
  EXPECT_EQ(RemoveTree(fs, run), kOk);  // nothing there is nothing to do

  // What cannot go stays, and the first failure says why.
  ASSERT_EQ(mkdir(run.c_str(), 0700), 0);
  WriteHostFile(run + "ro.dat", "x");
  ASSERT_EQ(chmod((run + "ro.dat").c_str(), 0444), 0);
  WriteHostFile(run + "rw.dat", "x");
  // rw.dat goes whatever order the entries are listed in. The directory cannot go while it still
  // holds ro.dat, but that later failure does not replace the first one.
  EXPECT_EQ(RemoveTree(fs, run), kAccessDenied);
  EXPECT_EQ(HostEntries(run), Names{"ro.dat"});
}

TEST(CopyFileDataTest, CopiesFromBothCurrentPositionsAndClosesBoth) {
  MemoryFileSystem fs;
  fs.WriteFile("SRC", "0123456789");
  fs.WriteFile("DST", "abcdefgh");
  std::unique_ptr<File> source, target;
  ASSERT_EQ(fs.Open("SRC", OpenMode::kReadWrite, &source), kOk);
  ASSERT_EQ(fs.Open("DST", OpenMode::kReadWrite, &target), kOk);
  // From 6 the source gives "6789", which lands on "cdef" at position 2. The "ab" before and the
  // "gh" after stay, so the target is neither rewritten from its start nor cut short.
  ASSERT_EQ(source->Seek(6), kOk);
  ASSERT_EQ(target->Seek(2), kOk);
  EXPECT_EQ(CopyFileData(*source, *target), kOk);
  EXPECT_EQ(fs.ReadFile("DST"), "ab6789gh");
  // A second close reports that the file is not open, which shows that the copy has closed it.
  EXPECT_EQ(source->Close(), kFileNotOpen);
  EXPECT_EQ(target->Close(), kFileNotOpen);
}

}  // namespace
}  // namespace tarnway
