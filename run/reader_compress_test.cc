// The reader's compress command on the test doubles: which uses go through
// to the reader's own command, untouched, and which are taken for the read
// marks of a stored base. What the stored base then holds is shown with the
// real archivers and the real reader (run/e2e/reader_marks_e2e_test.cc).
#include "run/reader_compress.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "msgbase/testing/packet_builder.h"
#include "platform/testing/test_env.h"

namespace tarnway {
namespace {

using Args = std::vector<std::string>;

// The tests call RunReaderCompress on an in-memory environment and judge it by the program calls
// the runner recorded, the diagnostics and the files left behind. A recorded /usr/bin/zip means
// the command was passed through, and a first call to /usr/bin/unzip means the marks were taken
// for a stored base.
class ReaderCompressTest : public ::testing::Test {
 protected:
  ReaderCompressTest() {
    for (const char* dir : {"/opt/tarnway/", "/usr/bin/", "/mail/", ""}) t_.fs.AddDirectory(dir);
    for (const char* program : {"/usr/bin/zip", "/usr/bin/unzip", "/usr/bin/arj"}) {
      t_.fs.WriteFile(program, "program");
    }
    t_.environment.Set("PATH", "/usr/bin");
    // The tests write no configuration, so they count on TWY being the extension of a stored base
    // when none is given.
    t_.fs.WriteFile("/mail/DEMO.TWY", "PK\x03\x04 the stored base");
    t_.fs.WriteFile("/mail/DEMO.QWK", "PK\x03\x04 the packet");
  }

  // The reader's work directory (the current directory) as an import left
  // it: the base's list of imported packets, CONTROL.DAT naming `bbs`.
  void ShowBase(const std::string& bbs = "DEMO") {
    // Both files are needed: the list shows that a base is there, and CONTROL.DAT supplies the id
    // that names it. An archive that itself ends in the stored base's extension gets its id from
    // its own name, before either file is looked at.
    t_.fs.WriteFile("TARNWAY.IMP", "list");
    t_.fs.WriteFile("CONTROL.DAT", PacketBuilder().BbsId(bbs).ControlDat());
  }

  int Compress(const std::string& archive, const Args& files) {
    return RunReaderCompress(t_.env, "zip -jkq", archive, files);
  }

  TestEnv t_;
};

// The cases are turned down at different checks. For example, ".TWY" is exactly as long as the
// extension, so no characters are left for an id, and without an imported list the command runs as
// given.
TEST_F(ReaderCompressTest, EveryOtherUseRunsTheReadersCommandUntouched) {
  const struct {
    const char* what;
    std::function<void(MemoryFileSystem&)> put;
    std::string archive;
    Args files;
  } kCases[] = {
      {"the reply packet",
       [](MemoryFileSystem& fs) { fs.WriteFile("DEMO.MSG", "reply"); }, "/mail/demo.rep",
       {"DEMO.MSG"}},
      {"a reply packet beside the base",
       [](MemoryFileSystem& fs) {
         fs.WriteFile("DEMO.MSG", "reply");
         // Even with the list present, two files are refused by the count alone.
         fs.WriteFile("TARNWAY.IMP", "list");
       },
       "/mail/demo.rep", {"DEMO.MSG", "TODOOR.EXT"}},
      {"marks of a packet shown as it is (imported earlier and marked)",
       [](MemoryFileSystem& fs) { fs.WriteFile("demo.red", "marks"); }, "/mail/DEMO.QWK",
       {"demo.red"}},
      {"two files", [](MemoryFileSystem& fs) { fs.WriteFile("demo.red", "marks"); },
       "/mail/DEMO.TWY", {"demo.red", "DEMO.MSG"}},
      {"a marks file that is not there", [](MemoryFileSystem&) {}, "/mail/DEMO.TWY",
       {"demo.red"}},
      {"a name that reaches out of the work directory",
       [](MemoryFileSystem& fs) { fs.AddDirectory("up/"); fs.WriteFile("up/demo.red", "m"); },
       "/mail/DEMO.TWY", {"up/demo.red"}},
      {"a stored base whose name is no BBS id",
       [](MemoryFileSystem& fs) { fs.WriteFile("x.red", "marks"); }, "/mail/.TWY", {"x.red"}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    // A fresh environment for each case keeps one case's marks or list from deciding the next.
    TestEnv t;
    for (const char* dir : {"/opt/tarnway/", "/usr/bin/", "/mail/", ""}) t.fs.AddDirectory(dir);
    t.fs.WriteFile("/usr/bin/zip", "program");
    t.environment.Set("PATH", "/usr/bin");
    t.fs.WriteFile("/mail/DEMO.TWY", "stored base");
    c.put(t.fs);
    // A nonzero code shows that the command's own exit code comes back unchanged.
    t.runner.SetResult({.exit_code = 12});

    EXPECT_EQ(RunReaderCompress(t.env, "zip -jkq", c.archive, c.files), 12);
    ASSERT_EQ(t.runner.calls().size(), 1u);
    EXPECT_EQ(t.runner.calls()[0].program, "/usr/bin/zip");
    // The options come first, then the archive, then the files in the order given; the program
    // name is not among the arguments.
    Args expected = {"-jkq", c.archive};
    expected.insert(expected.end(), c.files.begin(), c.files.end());
    EXPECT_EQ(t.runner.calls()[0].args, expected);
    EXPECT_EQ(t.fs.ReadFile("/mail/DEMO.TWY"), "stored base");
  }
}

TEST_F(ReaderCompressTest, TheCommandsEndIsTheShells) {
  t_.fs.WriteFile("DEMO.MSG", "reply");
  // A command ended by signal 9 is reported as 137.
  t_.runner.SetResult({.signal = 9});
  EXPECT_EQ(Compress("/mail/demo.rep", {"DEMO.MSG"}), 128 + 9);
  EXPECT_EQ(RunReaderCompress(t_.env, "nozip -j", "/mail/demo.rep", {"DEMO.MSG"}), 127);
  EXPECT_EQ(t_.console.diagnostics(), "tarnway: nozip: command not found\n");
  // An empty command splits into no words, so it ends with 2 before any search of PATH.
  EXPECT_EQ(RunReaderCompress(t_.env, "", "/mail/demo.rep", {"DEMO.MSG"}), 2);
  // A command without options.
  t_.runner.SetResult({});
  EXPECT_EQ(RunReaderCompress(t_.env, "arj", "/mail/demo.rep", {"DEMO.MSG"}), 0);
  EXPECT_EQ(t_.runner.calls().back().args, (Args{"/mail/demo.rep", "DEMO.MSG"}));
}

// The third case takes the id DEMO from CONTROL.DAT, not from the archive's name, GONE. The fourth
// takes it from the archive's name, where "twy" matches the extension despite its case.
TEST_F(ReaderCompressTest, MarksOfAStoredBaseGoToTheStoredBaseNotTheArchive) {
  const struct {
    const char* what;
    std::string archive;
    std::string marks;
    bool base_shown;
  } kCases[] = {
      {"MultiMail's, for the imported packet", "/mail/DEMO.QWK", "demo.red", true},
      {"blueMail's, for the imported packet", "/mail/DEMO.QWK", "DEMO.xti", true},
      {"for the packet deleted after its import", "/mail/GONE.QWK", "gone.red", true},
      {"for the stored base opened itself", "/mail/DEMO.twy", "demo.red", false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    // The cases share one environment, so the recorded calls are cleared to make the first call
    // this case's own.
    t_.runner = RecordingRunner();
    t_.fs.WriteFile(c.marks, "marks");
    if (c.base_shown) ShowBase();
    Compress(c.archive, {c.marks});
    // The stored base is unpacked in the run's own directory beside it.
    ASSERT_FALSE(t_.runner.calls().empty());
    EXPECT_EQ(t_.runner.calls()[0].program, "/usr/bin/unzip");
    EXPECT_EQ(t_.runner.calls()[0].args,
              (Args{"-joq", "/mail/DEMO.TWY", "-d", "/mail/DEMO.4242.$RN/WORK/."}));
    EXPECT_EQ(t_.fs.ReadFile("/mail/DEMO.QWK"), "PK\x03\x04 the packet");
    EXPECT_FALSE(t_.fs.Exists("/mail/GONE.QWK"));
  }
}

// The id becomes part of a path beside the packets, where "../X" would lead out of /mail/. The
// marks then go through to the reader's command.
TEST_F(ReaderCompressTest, ABbsIdThatCannotNameAFileIsNoStoredBase) {
  t_.fs.WriteFile("demo.red", "marks");
  ShowBase("../X");
  Compress("/mail/DEMO.QWK", {"demo.red"});
  ASSERT_EQ(t_.runner.calls().size(), 1u);
  EXPECT_EQ(t_.runner.calls()[0].args, (Args{"-jkq", "/mail/DEMO.QWK", "demo.red"}));
}

TEST_F(ReaderCompressTest, WithoutAStoredBaseTheMarksAreNotKept) {
  t_.fs.WriteFile("demo.red", "marks");
  // The id OTHER leads to /mail/OTHER.TWY, which does not exist; the DEMO.TWY beside it must not
  // be used instead.
  ShowBase("OTHER");
  EXPECT_EQ(Compress("/mail/DEMO.QWK", {"demo.red"}), 0);
  EXPECT_TRUE(t_.runner.calls().empty());
  EXPECT_EQ(t_.console.diagnostics(),
            "tarnway: there is no stored message base /mail/OTHER.TWY, so the read marks "
            "demo.red are not kept\n");
  // The missing base is noticed before the lock is taken and the run directory made, so the packet
  // directory keeps just its two files.
  EXPECT_EQ(t_.fs.List("/mail/"), (Args{"DEMO.QWK", "DEMO.TWY"}));
}

}  // namespace
}  // namespace tarnway
