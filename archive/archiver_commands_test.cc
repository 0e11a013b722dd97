/*
 * Runs the unpack and pack operations against a memory file system and a recording runner, so no
 * real archiver is started. The fixture puts the programs on a made-up PATH; a test then varies
 * the archive bytes, the PATH, the configuration or the runner's result, and checks the returned
 * status, the recorded calls and the state of the work directory. Several tests hand the filled
 * ArchiverRun on to ArchiverFailure to check the wording. The last test covers IsPlainUnpack,
 * which needs only a configuration and a name.
 */
#include "archive/archiver_commands.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "archive/plain_unpack.h"
#include "platform/testing/test_env.h"

namespace tarnway {
namespace {

using Args = std::vector<std::string>;

const std::string kZip("PK\x03\x04 zip body", 14);
// The length is given because the high byte of the header size is zero and would end a C string
// after three bytes. The size is 29 00, or 41, within the ARJ range.
const std::string kArj("\x60\xea\x29\x00\x22 arj body", 14);
const std::string kLha("\x25\x9c-lh5- lha body", 16);
const std::string kArc("\x1a\x08 arc body", 10);

// A special entry (a link, in the double) answers 5; a missing name 2.
bool HasLink(MemoryFileSystem& fs, const std::string& path) {
  std::unique_ptr<File> file;
  return fs.Open(path, OpenMode::kRead, &file) == kAccessDenied;
}

// The default configuration, with the archivers in /usr/bin on PATH.
class ArchiverCommandsTest : public ::testing::Test {
 protected:
  // The programs have to exist as files because PrepareCommand looks for them before the runner is
  // called.
  ArchiverCommandsTest() {
    t_.fs.AddDirectory("/usr/bin/");
    t_.fs.AddDirectory("/down/");
    t_.fs.AddDirectory("/work/");
    for (const char* program : {"unzip", "arj", "lhasa", "zip"}) {
      // The literal is split because E is a hexadecimal digit and would otherwise be taken into
      // the \x7f escape.
      t_.fs.WriteFile(std::string("/usr/bin/") + program, "\x7f" "ELF");
    }
    // The first directory holds none of the programs, so the search has to go on to the second.
    // Tests that need a missing program cut PATH down to the first.
    t_.environment.Set("PATH", "/usr/local/bin:/usr/bin");
  }

  const std::vector<RecordingRunner::Call>& calls() { return t_.runner.calls(); }

  TestEnv t_;
  // A copy for each test, so a test may change entries without affecting the others.
  ArcConfig config_ = DefaultArcConfig();
};

TEST_F(ArchiverCommandsTest, EachKindRunsItsUnpacker) {
  const struct {
    const char* name;
    const std::string* bytes;
    std::string program;
    Args args;
  } kCases[] = {
      // The kind comes from the content: this zip is named .ARJ.
      {"/down/MAIL.ARJ", &kZip, "/usr/bin/unzip",
       {"-joq", "/down/MAIL.ARJ", "-d", "/work/."}},
      {"/down/MAIL.QWK", &kArj, "/usr/bin/arj",
       {"e", "-y", "-i", "-+", "/down/MAIL.QWK", "/work/"}},
      {"/down/MAIL.LZH", &kLha, "/usr/bin/lhasa", {"xfiqw=/work/.", "/down/MAIL.LZH"}},
  };
  for (const auto& c : kCases) {
    t_.fs.WriteFile(c.name, *c.bytes);
    // The runner keeps its calls across the cases, so the count is compared with the one before:
    // exactly one new call for each unpack.
    const std::size_t before = calls().size();
    EXPECT_EQ(UnpackArchive(t_.env, config_, c.name, "/work/"), kOk) << c.name;
    ASSERT_EQ(calls().size(), before + 1) << c.name;
    EXPECT_EQ(calls().back().program, c.program) << c.name;
    EXPECT_EQ(calls().back().args, c.args) << c.name;
  }
  EXPECT_EQ(t_.console.diagnostics(), "");
}

TEST_F(ArchiverCommandsTest, NothingToUnpackWithGivesMinusOneAndTouchesNothing) {
  t_.fs.WriteFile("/down/OLD.ARC", kArc);
  // Four bytes, one short of what a probe needs, so even a zip mark gives no kind here.
  t_.fs.WriteFile("/down/TINY.QWK", "PK\x03\x04");
  t_.fs.WriteFile("/down/TEXT.QWK", "not an archive");
  // Serves as a witness: UnpackArchive removes links only once it has an unpacker, so this one
  // must still be there at the end.
  t_.fs.AddSpecialEntry("/work/link");
  for (const char* archive :
       {"/down/OLD.ARC", "/down/TINY.QWK", "/down/TEXT.QWK", "/down/MISSING.QWK"}) {
    EXPECT_EQ(UnpackArchive(t_.env, config_, archive, "/work/"), kNoUnpacker) << archive;
  }
  EXPECT_TRUE(calls().empty());
  EXPECT_TRUE(HasLink(t_.fs, "/work/link"));
}

TEST_F(ArchiverCommandsTest, MissingUnpackerGivesMinusOneMinusKind) {
  // Leaves out /usr/bin, so the archives are recognised but their programs are not found.
  t_.environment.Set("PATH", "/usr/local/bin");
  t_.fs.AddSpecialEntry("/work/link");
  const struct {
    const std::string* bytes;
    // The status is -1 minus the number of the kind: zip is 1 and gives -2, ARJ is 2 and gives -3,
    // LHA is 3 and gives -4.
    Status status;
  } kCases[] = {{&kZip, -2}, {&kArj, -3}, {&kLha, -4}};
  for (const auto& c : kCases) {
    t_.fs.WriteFile("/down/MAIL.QWK", *c.bytes);
    EXPECT_EQ(UnpackArchive(t_.env, config_, "/down/MAIL.QWK", "/work/"), c.status);
  }
  EXPECT_TRUE(calls().empty());
  // The search fails before the first removal of links, so the work directory is as it was.
  EXPECT_TRUE(HasLink(t_.fs, "/work/link"));
}

TEST_F(ArchiverCommandsTest, LinksInTheWorkDirectoryGoBeforeAndAfterTheUnpack) {
  t_.fs.WriteFile("/down/MAIL.QWK", kZip);
  t_.fs.AddSpecialEntry("/work/planted");
  // Starts as true so that the test also fails if the action never runs.
  bool planted_seen_by_unpacker = true;
  // The action runs while the unpacker would, between the two removals, so it can see the effect
  // of the first and leave work for the second.
  t_.runner.SetAction([&](const RecordingRunner::Call&) {
    planted_seen_by_unpacker = HasLink(t_.fs, "/work/planted");
    t_.fs.AddSpecialEntry("/work/unpacked_link");  // unzip restores links
  });
  EXPECT_EQ(UnpackArchive(t_.env, config_, "/down/MAIL.QWK", "/work/"), kOk);
  EXPECT_FALSE(planted_seen_by_unpacker);
  EXPECT_FALSE(HasLink(t_.fs, "/work/unpacked_link"));
}

TEST_F(ArchiverCommandsTest, LinksGoAlsoWhenTheUnpackerFails) {
  t_.fs.WriteFile("/down/MAIL.QWK", kZip);
  // The values are start status, exit code and signal: the unpacker starts, then exits with 9.
  t_.runner.SetResult({kOk, 9, 0});
  t_.runner.SetAction([&](const RecordingRunner::Call&) {
    // With an empty work directory the link has a bare name, so this also covers removal in the
    // current directory.
    t_.fs.AddSpecialEntry("unpacked_link");
  });
  // The exit code decides the status although the removal that follows succeeds.
  EXPECT_EQ(UnpackArchive(t_.env, config_, "/down/MAIL.QWK", ""), kArchiverFailed);
  EXPECT_FALSE(HasLink(t_.fs, "unpacked_link"));
}

// The operation's status and its failure in words: what the command line
// named, where, and how the program ended. Nothing is printed.
TEST_F(ArchiverCommandsTest, OutcomeOfTheArchiverAndItsWords) {
  // One good archive serves all the cases; only the runner's result changes, so differences in
  // status and words come from how the program ended.
  t_.fs.WriteFile("/down/MAIL.QWK", kZip);
  const std::string cfg = "/home/u/.config/tarnway/tarnway.CFG";
  const struct {
    const char* what;
    ProgramResult result;
    Status status;
    std::string words;  // "" for success
  } kCases[] = {
      {"ran and exited 0", {kOk, 0, 0}, kOk, ""},
      {"exited non-zero", {kOk, 9, 0}, kArchiverFailed,
       "the zip unpacker /usr/bin/unzip failed with exit code 9: no zip archive there (missing or "
       "damaged)"},
      {"on a full disk", {kOk, 50, 0}, kArchiverFailed,
       "the zip unpacker /usr/bin/unzip failed with exit code 50: disk full"},
      {"an exit code of no known meaning", {kOk, 77, 0}, kArchiverFailed,
       "the zip unpacker /usr/bin/unzip failed with exit code 77"},
      {"killed", {kOk, 0, 9}, kArchiverFailed,
       "the zip unpacker /usr/bin/unzip was ended by signal 9 (Killed)"},
      {"could not be started", {kInvalidFormat, 0, 0}, kInvalidFormat,
       "the zip unpacker /usr/bin/unzip (entry [3] of " + cfg +
           ") cannot be run: it is not a program"},
      {"vanished before the start", {kFileNotFound, 0, 0}, kFileNotFound,
       "the zip unpacker /usr/bin/unzip (entry [3] of " + cfg + ") cannot be run: file not found"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    t_.runner.SetResult(c.result);
    // A fresh record for each case, so that no program name or failure is carried over from the
    // one before.
    ArchiverRun run;
    const Status status = UnpackArchive(t_.env, config_, "/down/MAIL.QWK", "/work/", &run);
    EXPECT_EQ(status, c.status);
    // Holds here because only the archiver can fail in these cases; a failed removal of links
    // would give an error with the flag unset.
    EXPECT_EQ(run.failed, status != kOk);
    if (status != kOk) {
      // The words are built only after a failure, since ArchiverFailure has no sentence for
      // success.
      EXPECT_EQ(ArchiverFailure(run, status, cfg), c.words);
    }
  }
  EXPECT_EQ(t_.console.diagnostics(), "");
  EXPECT_EQ(t_.console.output(), "");
}

// A program the command line names that is not there is named as configured,
// with the entry and the file that configure it.
TEST_F(ArchiverCommandsTest, AProgramNotFoundIsNamedAsConfigured) {
  t_.fs.WriteFile("/down/MAIL.QWK", kZip);
  // The misspelt name is on no PATH directory, while the correct unzip is, so the failure can only
  // come from the configured line.
  config_.ZipUnpacker = "unzp -joq %1 -d %2.";
  ArchiverRun run;
  Status status = UnpackArchive(t_.env, config_, "/down/MAIL.QWK", "/work/", &run);
  EXPECT_EQ(status, kZipUnpackerNotFound);
  EXPECT_EQ(ArchiverFailure(run, status, "/etc/tarnway/tarnway.CFG"),
            "the zip unpacker \"unzp\" (entry [3] of /etc/tarnway/tarnway.CFG) was not found on "
            "PATH");
  t_.environment.Set("PATH", "/usr/local/bin");
  // The same record is used again, and RunPacker must replace its entry: the words have to speak
  // of entry [7] and zip, not of entry [3] and unzp.
  status = PackDatabase(t_.env, config_, "/down/MYBBS.TWY ", "/work/", &run);
  // No configuration file is named, so the words point to the built-in configuration.
  EXPECT_EQ(ArchiverFailure(run, status, ""),
            "the database packer \"zip\" (entry [7] of the built-in configuration) was not "
            "found on PATH");
  EXPECT_TRUE(calls().empty());
}

// What Debian's archivers say by their exit codes, as a full disk gives them.
TEST(ArchiverFailureTest, TheExitCodesOfDebiansArchiversInWords) {
  const struct {
    ArchiverEntry entry;
    const char* program;
    int exit_code;
    const char* words;
  } kCases[] = {
      {ArchiverEntry::kDatabasePacker, "/usr/bin/zip", 14,
       "the database packer /usr/bin/zip failed with exit code 14: disk full or write error"},
      {ArchiverEntry::kDefaultPacker, "/usr/bin/zip", 3,
       "the packer that marks packets /usr/bin/zip failed with exit code 3: the zip archive is "
       "damaged"},
      {ArchiverEntry::kArjUnpacker, "/usr/bin/arj", 5,
       "the ARJ unpacker /usr/bin/arj failed with exit code 5: disk full or write error"},
      {ArchiverEntry::kLhaUnpacker, "/usr/bin/lhasa", 1,
       "the LHA unpacker /usr/bin/lhasa failed with exit code 1"},
      {ArchiverEntry::kZipUnpacker, "/opt/bin/myunzip", 50,
       "the zip unpacker /opt/bin/myunzip failed with exit code 50"},
  };
  for (const auto& c : kCases) {
    // Filled by hand, as ArchiverFailure reads only the record and needs no run. The program must
    // be set, or the words would say that it was not found.
    ArchiverRun run;
    run.entry = c.entry;
    run.program = c.program;
    run.result.exit_code = c.exit_code;
    run.failed = true;
    // The last two cases expect no explanation after the code: lhasa has no entries in the table,
    // and myunzip does not match unzip although 50 is a known unzip code.
    EXPECT_EQ(ArchiverFailure(run, kArchiverFailed, "/etc/tarnway/tarnway.CFG"), c.words);
  }
}

TEST_F(ArchiverCommandsTest, PackDatabaseRunsTheDatabasePacker) {
  // The run driver hands the name over with one blank behind it.
  EXPECT_EQ(PackDatabase(t_.env, config_, "/down/MYBBS.TWY ", "/work/"), kOk);
  ASSERT_EQ(calls().size(), 1u);
  EXPECT_EQ(calls()[0].program, "/usr/bin/zip");
  // The blank behind the archive name must be gone, or zip would be asked to write a file whose
  // name ends in a blank.
  EXPECT_EQ(calls()[0].args,
            (Args{"-j0qr", "/down/MYBBS.TWY", "/work/.", "-x", "*SLMR.$$$", "*OLX.$$$"}));

  // Exit code 12 has zip saying there was nothing to do; it is still non-zero, so packing counts
  // as failed.
  t_.runner.SetResult({kOk, 12, 0});
  EXPECT_EQ(PackDatabase(t_.env, config_, "/down/MYBBS.TWY ", "/work/"), kArchiverFailed);
}

TEST_F(ArchiverCommandsTest, AddDummyToPacketRunsTheDefaultPacker) {
  EXPECT_EQ(AddDummyToPacket(t_.env, config_, "/down/MAIL.QWK", ""), kOk);
  ASSERT_EQ(calls().size(), 1u);
  EXPECT_EQ(calls()[0].program, "/usr/bin/zip");
  // With an empty work directory the marker file is named without any directory.
  EXPECT_EQ(calls()[0].args, (Args{"-jq", "/down/MAIL.QWK", "PACKED"}));
}

TEST_F(ArchiverCommandsTest, MissingPackerGivesMinusOne) {
  t_.environment.Set("PATH", "/usr/local/bin");
  // Both packers share one status for a program that is not found, unlike the unpackers, which
  // have one for each kind.
  EXPECT_EQ(PackDatabase(t_.env, config_, "/down/MYBBS.TWY ", "/work/"), kNoUnpacker);
  EXPECT_EQ(AddDummyToPacket(t_.env, config_, "/down/MAIL.QWK", "/work/"), kNoUnpacker);
  config_.DatabasePacker = "zip";  // no blank: no program name at all
  // zip can be found again with this PATH, so the status below comes from the missing program name
  // and not from the search.
  t_.environment.Set("PATH", "/usr/bin");
  EXPECT_EQ(PackDatabase(t_.env, config_, "/down/MYBBS.TWY ", "/work/"), kNoUnpacker);
  EXPECT_TRUE(calls().empty());
}

// A shell says "Permission denied" for such a program, not "not found".
TEST_F(ArchiverCommandsTest, ArchiverWithoutExecutePermissionGivesFive) {
  t_.fs.WriteFile("/down/MAIL.QWK", kZip);
  for (const char* program : {"/usr/bin/unzip", "/usr/bin/zip"}) {
    // The files stay in place and lose only their permission, so the search finds them and must
    // answer access denied instead of not found.
    t_.fs.SetExecutable(program, false);
  }
  ArchiverRun run;
  EXPECT_EQ(UnpackArchive(t_.env, config_, "/down/MAIL.QWK", "/work/", &run), kAccessDenied);
  // The full path appears although nothing was started, because PrepareCommand records it before
  // it returns the error.
  EXPECT_EQ(ArchiverFailure(run, kAccessDenied, "/etc/tarnway/tarnway.CFG"),
            "the zip unpacker /usr/bin/unzip (entry [3] of /etc/tarnway/tarnway.CFG) cannot be "
            "run: permission denied");
  EXPECT_EQ(PackDatabase(t_.env, config_, "/down/MYBBS.TWY ", "/work/"), kAccessDenied);
  EXPECT_EQ(AddDummyToPacket(t_.env, config_, "/down/MAIL.QWK", "/work/"), kAccessDenied);
  // The refusal comes from the search, before the runner is reached.
  EXPECT_TRUE(calls().empty());
  EXPECT_EQ(t_.console.diagnostics(), "");
}

TEST(IsPlainUnpackTest, ReplyPacketsAndDatabaseArchives) {
  ArcConfig config = DefaultArcConfig();
  const struct {
    const char* archive;
    bool plain;
  } kCases[] = {
      {"/down/MYBBS.REP", true},
      {"/down/MYBBS.TWY", true},
      {"/down/mybbs.rep", true},  // as readers name their replies
      {"/down/Mybbs.Twy", true},
      {"MYBBS.REP", true},
      {"/down/MYBBS.QWK", false},
      // The directories do not count.
      {"/mail.rep/MYBBS.QWK", false},
      {"/BBS.REPO/MYBBS.QWK", false},
      {"/x.twy/MYBBS.QWK", false},
  };
  // The directory cases carry .rep, .REPO and .twy in a directory name only; a search through the
  // whole path would wrongly call them plain.
  for (const auto& c : kCases) EXPECT_EQ(IsPlainUnpack(config, c.archive), c.plain) << c.archive;
  config.DatabaseExt = "";
  EXPECT_TRUE(IsPlainUnpack(config, "/down/MYBBS.QWK"));
}

}  // namespace
}  // namespace tarnway
