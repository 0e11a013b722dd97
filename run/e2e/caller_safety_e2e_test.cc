// Whatever the caller hands over: a PATH that names the current directory,
// names that hold "%1" or "%2" or begin with "-", archivers that cannot be
// run, a work directory that holds the user's own files, and a second run of
// the same BBS while another holds its lock. Each run is checked on disk:
// nothing of the packet is run, the names reach the archivers unchanged, the
// user's files stay as they were and the database holds what it should.
// (Two imports of one BBS at once: scripts/concurrent_runs.sh.)
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "run/e2e/fixtures.h"
#include "run/e2e/sandbox.h"

namespace tarnway::e2e {
namespace {

using Names = std::vector<std::string>;

// Imports the day-1 packet, leaving DEMO.TWY and DEMO.SET in the packet
// directory and an empty work directory.
void StoreDayOne(Sandbox& box) {
  box.WriteSettings(kBbs, QuietSettings("03-05-2026"));
  const std::string packet =
      box.MakeZipPacket(DayPacket("03-05-2026", "D1"), box.down() + "DAY1.QWK");
  const RunResult run = box.Run({packet, box.work()});
  ASSERT_EQ(run.exit_code, 0) << Describe(run);
  std::filesystem::remove(packet);
  box.ClearWork();
}

// The subjects conference 1 lists in `dir`, newest first.
Names GeneralSubjects(const std::string& dir) {
  Names subjects;
  for (const std::string& line : IndexedMessages(dir, "001.NDX")) {
    subjects.push_back(line.substr(0, line.find('/')));
  }
  return subjects;
}

TEST(ProgramSearchE2eTest, ArchiversThatAPacketCarriesAreNeverRun) {
  // The packet carries executables named after every archiver of the
  // configuration; each would leave a trace file if it ran.
  const struct {
    const char* what;
    std::string path;
  } kCases[] = {
      {"an empty entry first", ":/usr/bin:/bin"},
      {"an empty entry between", "/nowhere::/usr/bin:/bin"},
      {"the current directory by name", ".:/usr/bin:/bin"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    Sandbox box;
    StoreDayOne(box);
    const std::string trace = box.root() + "TRACE";
    const std::string stage = box.MakeDir("trojan");
    PacketBuilder packet = DayPacket("03-06-2026", "D2");
    for (const ExtraFile& file : packet.Files()) WriteFile(stage + file.name, file.content);
    for (const char* program : {"unzip", "zip", "arj", "lhasa"}) {
      WriteFile(stage + program, "#!/bin/sh\necho " + std::string(program) + " >> " + trace + "\n");
      ASSERT_EQ(chmod((stage + program).c_str(), 0755), 0);
    }
    std::vector<std::string> zip = {"zip", "-jqX", box.down() + "DEMO.QWK"};
    for (const std::string& name : ListDir(stage)) zip.push_back(stage + name);
    ASSERT_EQ(RunProgram(zip).exit_code, 0);

    // The one-argument call a reader makes, in the work directory.
    RunOptions options;
    options.args = {box.down() + "DEMO.QWK"};
    options.date = "2026-03-06 12:00:00";
    options.extra_env = {"PATH=" + c.path};
    const RunResult run = box.Run(options);
    ASSERT_EQ(run.exit_code, 0) << Describe(run);
    EXPECT_FALSE(Exists(trace)) << ReadFile(trace);
    // The real unzip unpacked the stored base under the packet.
    EXPECT_EQ(GeneralSubjects(box.work()),
              (Names{"D2 for you", "D2 news", "D1 for you", "D1 news"}));
    EXPECT_TRUE(Exists(box.work() + "unzip"));  // it stays a file of the packet
  }
}

TEST(ProgramSearchE2eTest, ArchiverWithoutExecutePermissionIsAccessDenied) {
  Sandbox box;
  const std::string bin = box.MakeDir("nox");
  WriteFile(bin + "unzip", "#!/bin/sh\nexit 0\n");
  ASSERT_EQ(chmod((bin + "unzip").c_str(), 0644), 0);
  const std::string reply = box.MakeZip({{"DEMO.MSG", "my reply"}}, box.down() + "DEMO.REP");
  RunOptions options;
  options.args = {reply, box.work()};
  options.extra_env = {"PATH=" + bin.substr(0, bin.size() - 1)};
  const RunResult run = box.Run(options);
  EXPECT_EQ(run.exit_code, 5) << Describe(run);
  EXPECT_EQ(run.err, "tarnway: unpacking " + reply + " failed: the zip unpacker " + bin +
                         "unzip (entry [3] of " + box.config_path() +
                         ") cannot be run: permission denied\n");
}

TEST(ArchiverNamesE2eTest, NamesReachTheArchiversAsTheyAre) {
  const struct {
    const char* what;
    std::string packet_dir;  // below the sandbox
    std::string work;        // below the sandbox
    std::string cwd;         // below the sandbox
    std::vector<std::string> args;
    std::string name;        // the packet's
  } kCases[] = {
      {"placeholders in the directory names", "My%20Mail", "w%1%2", "",
       {"My%20Mail/DEMO.QWK", "w%1%2/"}, "DEMO.QWK"},
      // Names that read as options are given after "--", or with "./".
      {"a relative packet that reads as an option", "down", "w", "down",
       {"--", "-x.qwk", "../w"}, "-x.qwk"},
      {"the same as ./-x.qwk", "down", "w", "down", {"./-x.qwk", "../w"}, "-x.qwk"},
      {"a relative work directory that reads as an option", "down", "-w", "",
       {"down/-x.qwk", "--", "-w"}, "-x.qwk"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    Sandbox box;
    const std::string packet_dir = box.MakeDir(c.packet_dir);
    const std::string work = box.MakeDir(c.work);
    const std::string& name = c.name;
    box.MakeZipPacket(DayPacket("03-05-2026", "D1"), packet_dir + name);
    box.WriteSettings(kBbs, QuietSettings("03-05-2026"));
    std::filesystem::rename(box.down() + "DEMO.SET", packet_dir + "DEMO.SET");
    RunOptions options;
    options.args = c.args;
    options.cwd = box.root() + c.cwd;
    const RunResult run = box.Run(options);
    ASSERT_EQ(run.exit_code, 0) << Describe(run);
    EXPECT_EQ(GeneralSubjects(work), (Names{"D1 for you", "D1 news"}));
    EXPECT_EQ(ZipNames(packet_dir + "DEMO.TWY"), ListDir(work));
    // Marked as imported: the packer found the packet under its own name.
    const Names marked = ZipNames(packet_dir + name);
    EXPECT_NE(std::find(marked.begin(), marked.end(), "PACKED"), marked.end());
  }
}

// What a directory holds, links by their targets, for telling that nothing
// in it changed.
std::map<std::string, std::string> Snapshot(const std::string& dir) {
  std::map<std::string, std::string> seen;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
    const std::string path = entry.path().string();
    if (entry.is_symlink()) {
      seen[path] = "link to " + std::filesystem::read_symlink(entry.path()).string();
    } else if (entry.is_directory()) {
      seen[path] = "directory";
    } else {
      seen[path] = ReadFile(path);
    }
  }
  return seen;
}

TEST(WorkDirectoryE2eTest, AWorkDirectoryWithTheUsersFilesIsLeftAlone) {
  // The one-argument call from a home directory, and the two-argument call
  // naming a directory of the user's: files whose names the staging takes,
  // a subdirectory and a link.
  for (const bool one_argument : {true, false}) {
    SCOPED_TRACE(one_argument ? "one argument, run in the directory" : "two arguments");
    Sandbox box;
    StoreDayOne(box);
    const std::string home = box.MakeDir("home");
    WriteFile(home + "News", "my news");
    WriteFile(home + "todo.idx", "my index");
    WriteFile(home + "MESSAGES.TMP", "looks like the run's own");
    box.MakeDir("home/project");
    WriteFile(home + "project/main.cc", "int main() {}");
    std::filesystem::create_symlink(home + "News", home + "latest");
    const std::string packet =
        box.MakeZipPacket(DayPacket("03-06-2026", "D2"), box.down() + "DEMO.QWK");
    const std::string stored = ReadFile(box.down() + "DEMO.TWY");
    const std::string packet_bytes = ReadFile(packet);
    const auto before = Snapshot(home);

    RunOptions options;
    options.args = one_argument ? std::vector<std::string>{packet}
                                : std::vector<std::string>{packet, home};
    options.cwd = one_argument ? home : box.root();
    options.date = "2026-03-06 12:00:00";
    const RunResult run = box.Run(options);
    EXPECT_EQ(run.exit_code, 13) << Describe(run);
    const std::string named = one_argument
                                  ? std::filesystem::canonical(home).string() +
                                        "/ (the current directory)"
                                  : home;
    EXPECT_NE(run.err.find("tarnway: the work directory " + named + " is not empty (it holds "),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("give an empty work directory"), std::string::npos) << run.err;
    EXPECT_EQ(Snapshot(home), before);
    EXPECT_EQ(ReadFile(box.down() + "DEMO.TWY"), stored) << "something was packed";
    EXPECT_EQ(ReadFile(packet), packet_bytes);
    EXPECT_EQ(ListDir(box.down()), (Names{"DEMO.LCK", "DEMO.QWK", "DEMO.SET", "DEMO.TWY"}));
  }
}

TEST(WorkDirectoryE2eTest, WhatAnInterruptedImportLeftDoesNotStopTheNext) {
  Sandbox box;
  StoreDayOne(box);
  // The run file tells an interrupted import's directory; all else in it
  // was that import's.
  WriteFile(box.work() + "TARNWAY.RUN", "");
  for (const char* name : {"MESSAGES.TMP", "CONTROL.TMP", "001.IDX", "TLT-D1", "TEMP.NDX",
                           "MESSAGES.DAT", "VOTING.DAT"}) {
    WriteFile(box.work() + name, "left by a killed run");
  }
  const std::string packet =
      box.MakeZipPacket(DayPacket("03-06-2026", "D2"), box.down() + "DEMO.QWK");
  const RunResult run = box.Run({packet, box.work()}, "2026-03-06 12:00:00");
  ASSERT_EQ(run.exit_code, 0) << Describe(run);
  EXPECT_EQ(GeneralSubjects(box.work()),
            (Names{"D2 for you", "D2 news", "D1 for you", "D1 news"}));
  EXPECT_EQ(ZipNames(box.down() + "DEMO.TWY"), ListDir(box.work()));
}

// Holds the lock of `path` in a child process of its own until it is killed.
pid_t HoldLock(const std::string& path) {
  int ready[2];
  if (pipe(ready) != 0) return -1;
  const pid_t child = fork();
  if (child == 0) {
    const int fd = open(path.c_str(), O_RDONLY | O_CREAT, 0644);
    if (fd < 0 || flock(fd, LOCK_EX) != 0) _exit(1);
    if (write(ready[1], "x", 1) != 1) _exit(1);
    for (;;) pause();
  }
  close(ready[1]);
  char byte = 0;
  const bool held = read(ready[0], &byte, 1) == 1;
  close(ready[0]);
  return held ? child : -1;
}

TEST(BbsLockE2eTest, ARunWaitingForAKilledRunGoesOnAtOnce) {
  Sandbox box;
  StoreDayOne(box);
  const pid_t holder = HoldLock(box.down() + "DEMO.LCK");
  ASSERT_GT(holder, 0);
  const std::string packet =
      box.MakeZipPacket(DayPacket("03-06-2026", "D2"), box.down() + "DEMO.QWK");

  RunResult run;
  std::thread runner([&] { run = box.Run({packet, box.work()}, "2026-03-06 12:00:00"); });
  // The packet is unpacked before the lock is tried; then the run waits.
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!Exists(box.work() + "CONTROL.DAT") && std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_FALSE(Exists(box.work() + "MESSAGES.TMP")) << "the run went on under a held lock";
  const auto killed = std::chrono::steady_clock::now();
  kill(holder, SIGKILL);
  waitpid(holder, nullptr, 0);
  runner.join();
  const auto after_kill = std::chrono::steady_clock::now() - killed;

  ASSERT_EQ(run.exit_code, 0) << Describe(run);
  EXPECT_EQ(Count(run.console, "Waiting for another Tarnway run of DEMO to end..."), 1)
      << run.console;
  // Far below the bound of the wait: the run went on once the lock was free.
  EXPECT_LT(after_kill, std::chrono::seconds(10));
  EXPECT_EQ(GeneralSubjects(box.work()),
            (Names{"D2 for you", "D2 news", "D1 for you", "D1 news"}));
  EXPECT_EQ(ZipNames(box.down() + "DEMO.TWY"), ListDir(box.work()));
}

}  // namespace
}  // namespace tarnway::e2e
