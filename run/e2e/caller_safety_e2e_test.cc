// Whatever the caller hands over: a PATH that names the current directory,
// names that hold "%1" or "%2" or begin with "-", and archivers that cannot be
// run. Each run is checked on disk: nothing of the packet is run, the names
// reach the archivers unchanged and the database holds what it should.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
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
              (Names{"D2 news", "D2 for you", "D1 news", "D1 for you"}));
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
  EXPECT_NE(run.err.find(bin + "unzip cannot be run: permission denied"), std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find("access denied (status 5)"), std::string::npos) << run.err;
}

TEST(ArchiverNamesE2eTest, NamesReachTheArchiversAsTheyAre) {
  const struct {
    const char* what;
    std::string packet_dir;  // below the sandbox
    std::string work;        // below the sandbox
    std::string cwd;         // below the sandbox
    std::vector<std::string> args;
  } kCases[] = {
      {"placeholders in the directory names", "My%20Mail", "w%1%2", "",
       {"My%20Mail/DEMO.QWK", "w%1%2/"}},
      {"a relative packet that reads as an option", "down", "w", "down", {"-x.qwk", "../w"}},
      {"a relative work directory that reads as an option", "down", "-w", "",
       {"down/-x.qwk", "-w"}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    Sandbox box;
    const std::string packet_dir = box.MakeDir(c.packet_dir);
    const std::string work = box.MakeDir(c.work);
    const std::string name = c.args[0].substr(c.args[0].rfind('/') + 1);
    box.MakeZipPacket(DayPacket("03-05-2026", "D1"), packet_dir + name);
    box.WriteSettings(kBbs, QuietSettings("03-05-2026"));
    std::filesystem::rename(box.down() + "DEMO.SET", packet_dir + "DEMO.SET");
    RunOptions options;
    options.args = c.args;
    options.cwd = box.root() + c.cwd;
    const RunResult run = box.Run(options);
    ASSERT_EQ(run.exit_code, 0) << Describe(run);
    EXPECT_EQ(GeneralSubjects(work), (Names{"D1 news", "D1 for you"}));
    EXPECT_EQ(ZipNames(packet_dir + "DEMO.TWY"), ListDir(work));
    // Marked as imported: the packer found the packet under its own name.
    const Names marked = ZipNames(packet_dir + name);
    EXPECT_NE(std::find(marked.begin(), marked.end(), "PACKED"), marked.end());
  }
}

}  // namespace
}  // namespace tarnway::e2e
