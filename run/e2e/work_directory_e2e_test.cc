// The work directory of an import, with the real archivers: what a DOS
// reader keeps there while it is open stays as it is, a person's own files
// are never taken for an interrupted import's whatever their names, and an
// import killed at any step is done by the same command again.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "run/e2e/fixtures.h"
#include "run/e2e/sandbox.h"

namespace tarnway::e2e {
namespace {

using Names = std::vector<std::string>;

// Every file of `dir` with its bytes and its modification time.
std::map<std::string, std::string> Snapshot(const std::string& dir) {
  std::map<std::string, std::string> seen;
  for (const std::string& name : ListDir(dir)) {
    struct stat st {};
    stat((dir + name).c_str(), &st);
    seen[name] = ReadFile(dir + name) + " @" + std::to_string(st.st_mtime);
  }
  return seen;
}

class ImportWorkDirectoryE2eTest : public ::testing::Test {
 protected:
  // Day 1 stored, DEMO.SET quiet; day 2's packet waits.
  void SetUp() override {
    box_.WriteSettings(kBbs, QuietSettings("03-05-2026", 30));
    const std::string day1 = box_.MakeZipPacket(DayPacket("03-05-2026", "D1"), box_.down() + "D1.QWK");
    const RunResult run = box_.Run({day1, box_.work()});
    ASSERT_EQ(run.exit_code, 0) << Describe(run);
    std::filesystem::remove(day1);
    box_.ClearWork();
    packet_ = box_.MakeZipPacket(DayPacket("03-06-2026", "D2"), box_.down() + "DEMO.QWK");
  }

  RunResult Import() { return box_.Run({packet_, box_.work()}, "2026-03-06 12:00:00"); }

  // The import went through: the work directory shows the base the packet
  // directory stores, each day's letters once, and no run file.
  void ExpectImported(const Names& besides = {}) {
    EXPECT_EQ(IndexedMessages(box_.work(), "001.NDX"),
              (Names{"D2 for you/SOMEONE/JOHN SMITH/03-06-26", "D2 news/SOMEONE/ALL/03-06-26",
                     "D1 for you/SOMEONE/JOHN SMITH/03-05-26", "D1 news/SOMEONE/ALL/03-05-26"}));
    Names shown = ListDir(box_.work());
    std::erase_if(shown, [&](const std::string& name) {
      return std::find(besides.begin(), besides.end(), name) != besides.end();
    });
    EXPECT_EQ(shown, ZipNames(box_.down() + "DEMO.TWY"));
  }

  Sandbox box_;
  std::string packet_;
};

TEST_F(ImportWorkDirectoryE2eTest, ADosReadersMarkersStayAsTheyAreAndAreNotStored) {
  WriteFile(box_.work() + "OLX.$$$", "OLX is open");
  WriteFile(box_.work() + "SLMR.$$$", "SLMR is open");
  SetModified(box_.work() + "OLX.$$$", "2026-03-01");
  const auto markers = Snapshot(box_.work());

  const RunResult run = Import();
  ASSERT_EQ(run.exit_code, 0) << Describe(run);
  ExpectImported({"OLX.$$$", "SLMR.$$$"});
  auto after = Snapshot(box_.work());
  std::erase_if(after, [&](const auto& entry) { return !markers.contains(entry.first); });
  EXPECT_EQ(after, markers);
}

TEST_F(ImportWorkDirectoryE2eTest, APersonsFilesOfScratchLikeNamesAreRefusedAndLeftAsTheyAre) {
  for (const char* name : {"~draft.txt", "BOOKS.IDX", "TLT2025.DOC", "budget.TMP"}) {
    WriteFile(box_.work() + name, std::string("mine: ") + name);
  }
  const auto before = Snapshot(box_.work());
  const std::string stored = ReadFile(box_.down() + "DEMO.TWY");
  const std::string packet = ReadFile(packet_);

  const RunResult run = Import();
  EXPECT_EQ(run.exit_code, 13) << Describe(run);
  EXPECT_NE(run.err.find("is not empty (it holds BOOKS.IDX)"), std::string::npos) << run.err;
  EXPECT_EQ(Snapshot(box_.work()), before);
  EXPECT_EQ(ReadFile(box_.down() + "DEMO.TWY"), stored);
  EXPECT_EQ(ReadFile(packet_), packet);
}

// The tool is killed (strace) on entering its Nth call of each kind that
// changes a name or starts an archiver, every N in turn, and the rest of its
// process group right after; then the same command runs again.
TEST_F(ImportWorkDirectoryE2eTest, AnImportKilledAtAnyStepIsDoneByTheSameCommandAgain) {
  if (!ProgramAvailable("strace")) GTEST_SKIP() << "strace (Debian package strace) is needed";
  const std::string fixture = box_.MakeDir("fixture");
  for (const std::string& name : ListDir(box_.down())) {
    WriteFile(fixture + name, ReadFile(box_.down() + name));
  }
  const auto restore = [&] {
    for (const std::string& name : ListDir(box_.down())) {
      std::filesystem::remove_all(box_.down() + name);
    }
    for (const std::string& name : ListDir(fixture)) {
      WriteFile(box_.down() + name, ReadFile(fixture + name));
    }
    std::filesystem::remove_all(box_.work());
    box_.MakeDir("work");
  };
  // One run under strace, killed at its `n`th call of `call`; the number
  // of such calls it made when `n` is 0.
  const auto killed_run = [&](const std::string& call, int n) {
    const std::string inject =
        n > 0 ? " -e inject=" + call + ":signal=KILL:when=" + std::to_string(n) : "";
    const std::string trace = box_.root() + "calls";
    const std::string script =
        "strace -qq -o " + trace + " -e trace=" + call + inject + " env LD_PRELOAD=" +
        kFakeTimeLibrary + " 'FAKETIME=@2026-03-06 12:00:00' NO_FAKE_STAT=1 " + box_.tool() +
        " " + packet_ + " " + box_.work() + " </dev/null >/dev/null 2>&1; kill -KILL 0";
    RunProgram({"setsid", "-w", "bash", "-c", script}, box_.root());
    // One line a call of the tool's (its archivers are not traced), but for
    // libfaketime's own, which has nothing to do with the run.
    int made = 0;
    for (const std::string& line : TextLines(trace)) {
      made += line.starts_with(call + "(") && line.find("/dev/shm/") == std::string::npos;
    }
    return made;
  };
  int cases = 0;
  for (const std::string call :
       {"rename", "renameat2", "unlink", "unlinkat", "mkdir", "rmdir", "clone", "clone3", "vfork"}) {
    restore();
    const int count = killed_run(call, 0);
    for (int n = 1; n <= count; ++n, ++cases) {
      SCOPED_TRACE(call + " #" + std::to_string(n) + " of " + std::to_string(count));
      restore();
      killed_run(call, n);
      // A call made once the run had done its work (at its exit, a thread of
      // the sanitizers' or of the clock's): the run completed, and its work
      // directory shows what it stored; the next open gets a fresh one.
      if (!Exists(box_.work() + "TARNWAY.RUN") && !Exists(box_.work() + "TARNWAY.PAK") &&
          !ListDir(box_.work()).empty()) {
        ExpectImported({"PACKED"});
        continue;
      }
      const RunResult run = Import();
      ASSERT_EQ(run.exit_code, 0) << Describe(run);
      // Killed once the packet was marked, the run had stored the base: the
      // packet then shows as it is, as a marked packet does.
      if (Exists(box_.work() + "PACKED")) {
        const std::string stored = box_.MakeDir("stored" + std::to_string(cases));
        Unzip(box_.down() + "DEMO.TWY", stored);
        EXPECT_EQ(IndexedMessages(stored, "001.NDX").size(), 4u);
      } else {
        ExpectImported();
      }
      EXPECT_FALSE(Exists(box_.work() + "TARNWAY.RUN"));
      // Nothing of the killed run is left beside the packet.
      EXPECT_EQ(ListDir(box_.down()), (Names{"DEMO.LCK", "DEMO.QWK", "DEMO.SET", "DEMO.TWY"}));
    }
  }
  // Each step that renames, removes or makes a name, or starts an archiver.
  EXPECT_GT(cases, 30);
}

}  // namespace
}  // namespace tarnway::e2e
