// The run driver on the test doubles, for what a whole run cannot show: the
// file operations that replace the database archive, the date recorded
// after a repack that ends on the next day, the diagnostic line of a stage
// that stops the run itself. The archivers are played by a small in-memory
// stand-in behind the default command lines.
#include "run/process_archive.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "config/arc_config.h"
#include "config/bbs_settings.h"
#include "msgbase/testing/packet_builder.h"
#include "platform/file_system_wrapper.h"
#include "platform/testing/faulty_file_system.h"
#include "platform/testing/recording_file_system.h"
#include "platform/testing/test_env.h"

namespace tarnway {
namespace {

// An archive as the stand-in archivers write it: the five bytes that mark an
// ARJ archive, then per file its name, a newline, its size, a newline and
// its bytes. The run takes it for an ARJ archive and unpacks it with arj.
using Members = std::map<std::string, std::string>;

const std::string kArjMark("\x60\xEA\x2C\x00\x1E", 5);

std::string Pack(const Members& members) {
  std::string archive = kArjMark;
  for (const auto& [name, data] : members) {
    archive += name + "\n" + std::to_string(data.size()) + "\n" + data;
  }
  return archive;
}

Members Unpack(const std::string& archive) {
  Members members;
  std::size_t at = kArjMark.size();
  while (at < archive.size()) {
    const std::size_t name_end = archive.find('\n', at);
    const std::size_t size_end = archive.find('\n', name_end + 1);
    const std::string name = archive.substr(at, name_end - at);
    const std::size_t size = std::stoul(archive.substr(name_end + 1, size_end - name_end - 1));
    members[name] = archive.substr(size_end + 1, size);
    at = size_end + 1 + size;
  }
  return members;
}

// Gives `first` at its first reading and `later` at every one after it.
class SteppingClock : public Clock {
 public:
  SteppingClock(DateTime first, DateTime later) : first_(first), later_(later) {}
  DateTime Now() override { return reads_++ == 0 ? first_ : later_; }
  void Pause(int) override {}

 private:
  DateTime first_;
  DateTime later_;
  int reads_ = 0;
};

class ProcessArchiveTest : public ::testing::Test {
 protected:
  ProcessArchiveTest() {
    for (const char* dir : {"/opt/tarnway/", "/usr/bin/", "/mail/", "/work/"}) {
      test_.fs.AddDirectory(dir);
    }
    test_.fs.WriteFile("/usr/bin/arj", "program");
    test_.fs.WriteFile("/usr/bin/zip", "program");
    test_.environment.Set("PATH", "/usr/bin");
    test_.runner.SetAction([this](const RecordingRunner::Call& call) { Archiver(call); });
  }

  // What arj e -y -i -+ A D, zip -j0qr A D. -x ... and zip -jq A F do.
  void Archiver(const RecordingRunner::Call& call) { Archiver(test_.fs, call); }
  void Archiver(MemoryFileSystem& fs, const RecordingRunner::Call& call) {
    const std::vector<std::string>& a = call.args;
    if (call.program == "/usr/bin/arj") {
      log_.Note("run " + call.program + " " + a[4]);
      const std::string& dir = a[5];
      for (const auto& [name, data] : Unpack(fs.ReadFile(a[4]))) {
        fs.WriteFile(dir + name, data);
      }
      return;
    }
    log_.Note("run " + call.program + " " + a[1]);
    if (a[0] == "-j0qr") {
      const std::string dir = a[2].substr(0, a[2].size() - 1);
      Members members = fs.Exists(a[1]) ? Unpack(fs.ReadFile(a[1])) : Members{};
      for (const std::string& name : fs.List(dir)) {
        members[name] = fs.ReadFile(dir + name);
      }
      fs.WriteFile(a[1], Pack(members));
    } else {
      Members members = Unpack(fs.ReadFile(a[1]));
      members[a[2].substr(a[2].rfind('/') + 1)] = fs.ReadFile(a[2]);
      fs.WriteFile(a[1], Pack(members));
    }
  }

  void WriteSettings(const BbsSettings& settings) {
    ASSERT_EQ(WriteBbsSettings(test_.env, settings, "/mail/DEMO.SET"), kOk);
  }

  // A host of its own for one case of a table: this fixture's directories,
  // archivers, packet and settings file.
  void CopyHost(TestEnv& t) {
    for (const char* dir : {"/opt/tarnway/", "/usr/bin/", "/mail/", "/work/"}) {
      t.fs.AddDirectory(dir);
    }
    for (const char* program : {"/usr/bin/arj", "/usr/bin/zip"}) t.fs.WriteFile(program, "program");
    t.environment.Set("PATH", "/usr/bin");
    t.runner.SetAction([this, &t](const RecordingRunner::Call& call) { Archiver(t.fs, call); });
    for (const char* file : {"/mail/DEMO.QWK", "/mail/DEMO.SET"}) {
      if (test_.fs.Exists(file)) t.fs.WriteFile(file, test_.fs.ReadFile(file));
    }
  }

  void WritePacket(const std::string& date, const std::string& bbs_id = "DEMO") {
    PacketBuilder packet;
    packet.BbsId(bbs_id).UserName("JOHN SMITH").PacketDate(date + ",21:30:45")
        .Conference(1, "General")
        .Message({.conference = 1, .subject = "news", .date = date.substr(0, 6) + date.substr(8)});
    Members members;
    for (const ExtraFile& file : packet.Files()) members[file.name] = file.content;
    test_.fs.WriteFile("/mail/DEMO.QWK", Pack(members));
  }

  static BbsSettings Quiet(const std::string& last_repack) {
    FakeClock clock;
    BbsSettings s = DefaultBbsSettings(clock);
    s.LastRepackDate = last_repack;
    s.PromptImport = 'N';
    s.PromptRepack = 'N';
    s.DeletePacket = 'N';
    return s;
  }

  Status Run(Env& env) { return ProcessArchive(env, "/mail/DEMO.QWK", "/work/"); }

  TestEnv test_;
  RecordingFileSystem log_{test_.fs};
};

TEST_F(ProcessArchiveTest, DatabaseArchiveIsReplacedInOneRename) {
  WriteSettings(Quiet("03-05-1994"));
  test_.fs.WriteFile("/mail/DEMO.TWY", Pack({{"MESSAGES.DAT", ""}, {"OLD.TXT", "old"}}));
  // What interrupted runs may have left beside the packets: an older
  // version's pending names, another process's run directory with zip's
  // temporary file in it, and another BBS's, which stays.
  for (const char* leftover : {"DEMO.TWY.4242.NEW", "DEMO.TWY.NEW", "DEMO.TWY.977.NEW"}) {
    test_.fs.WriteFile(std::string("/mail/") + leftover, Pack({{"STALE.TXT", "left over"}}));
  }
  test_.fs.AddDirectory("/mail/DEMO.977.$RN/");
  test_.fs.WriteFile("/mail/DEMO.977.$RN/zi7Hq2aX", "half an archive");
  test_.fs.AddDirectory("/mail/DEMO.X.977.$RN/");
  WritePacket("03-05-1994");
  Env env{log_, test_.clock, test_.console, test_.runner, test_.environment};

  ASSERT_EQ(Run(env), kOk) << test_.console.diagnostics();
  // The leftovers go once the lock is held, before the old archive is
  // unpacked; the old archive is never erased, only renamed over, by the new
  // one once it is on the disk.
  EXPECT_EQ(log_.StepsAbout("DEMO.TWY"),
            (std::vector<std::string>{"remove /mail/DEMO.TWY.4242.NEW",
                                      "remove /mail/DEMO.TWY.977.NEW",
                                      "remove /mail/DEMO.TWY.NEW",
                                      "run /usr/bin/arj /mail/DEMO.TWY",
                                      "run /usr/bin/zip /mail/DEMO.4242.$RN/DEMO.TWY",
                                      "sync /mail/DEMO.4242.$RN/DEMO.TWY",
                                      "replace /mail/DEMO.4242.$RN/DEMO.TWY /mail/DEMO.TWY"}));
  EXPECT_EQ(log_.StepsAbout("zi7Hq2aX"),
            std::vector<std::string>{"remove /mail/DEMO.977.$RN/zi7Hq2aX"});
  // Then the directory goes down, before the packet is disposed of.
  const std::vector<std::string>& entries = log_.steps();
  const auto replaced = std::find(entries.begin(), entries.end(),
                                  "replace /mail/DEMO.4242.$RN/DEMO.TWY /mail/DEMO.TWY");
  ASSERT_NE(replaced, entries.end());
  ASSERT_NE(replaced + 1, entries.end());
  EXPECT_EQ(*(replaced + 1), "sync directory /mail/");
  const Members stored = Unpack(test_.fs.ReadFile("/mail/DEMO.TWY"));
  EXPECT_EQ(stored.count("STALE.TXT"), 0u);
  EXPECT_EQ(stored.count("OLD.TXT"), 1u) << "the old archive's files came through the work directory";
  std::vector<DirectoryEntry> left;
  ASSERT_EQ(test_.fs.ListDirectory("/mail/", &left), kOk);
  std::vector<std::string> names;
  for (const DirectoryEntry& entry : left) names.push_back(entry.name);
  EXPECT_EQ(names, (std::vector<std::string>{"DEMO.LCK", "DEMO.QWK", "DEMO.SET", "DEMO.TWY",
                                             "DEMO.X.977.$RN"}));
}

TEST_F(ProcessArchiveTest, RepackEndingAfterMidnightRecordsTheLaterDay) {
  // Due on the day the run starts (03-05 + 7); the repack ends on the next.
  WriteSettings(Quiet("03-05-1994"));
  WritePacket("03-12-1994");
  SteppingClock clock({1994, 3, 12, 23, 59, 58}, {1994, 3, 13, 0, 0, 30});
  Env env{test_.fs, clock, test_.console, test_.runner, test_.environment};

  ASSERT_EQ(Run(env), kOk) << test_.console.diagnostics();
  ASSERT_NE(test_.console.output().find("Repacking Message Base..."), std::string::npos);
  EXPECT_NE(test_.fs.ReadFile("/mail/DEMO.SET").find("repack.\r\n03-13-1994\r\n"),
            std::string::npos)
      << test_.fs.ReadFile("/mail/DEMO.SET");
}

TEST_F(ProcessArchiveTest, StageThatStopsTheRunIsNamedOnItsWayOut) {
  WriteSettings(Quiet("03-05-1994"));
  WritePacket("03-05-1994");
  // The import's heading is the run's first console line.
  test_.console.FailWrites();
  EXPECT_EQ(Run(test_.env), kDiskWriteError);
  EXPECT_EQ(test_.console.diagnostics(),
            "tarnway: importing the messages failed: disk full or write error\n");
  EXPECT_FALSE(test_.fs.Exists("/mail/DEMO.TWY"));
}

// A CONTROL.DAT that cannot be imported is told in the run's one failure
// line, with the words of what is wrong in it; nothing else is said.
TEST_F(ProcessArchiveTest, AControlFileThatStopsTheRunIsToldInOneLine) {
  const struct {
    int line;
    const char* text;
    const char* why;
  } cases[] = {
      {5, "1,A/B",
       "the BBS id \"A/B\" of line 5 cannot name the settings file or the database archive"},
      {11, "65536", "line 11 claims more than 65536 conferences (65536)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    TestEnv t;
    CopyHost(t);
    PacketBuilder packet;
    packet.BbsId("DEMO").Conference(1, "General").ControlLine(c.line, c.text);
    Members members;
    for (const ExtraFile& file : packet.Files()) members[file.name] = file.content;
    t.fs.WriteFile("/mail/DEMO.QWK", Pack(members));

    EXPECT_EQ(ProcessArchive(t.env, "/mail/DEMO.QWK", "/work/"), kInvalidData);
    EXPECT_EQ(t.console.diagnostics(),
              std::string("tarnway: reading /work/CONTROL.DAT failed: ") + c.why + "\n");
    EXPECT_FALSE(t.fs.Exists("/mail/DEMO.TWY"));
    EXPECT_FALSE(t.fs.Exists("/mail/DEMO.SET"));
  }
}

// A console that cannot be written stops the run at the write that fails,
// whichever it is (a heading, the progress line, a question): the run ends with its status, named once on the
// diagnostic stream, and the stored base beside the packet is the old one,
// or the new one when only the question after it could not be asked; the
// packet stays.
TEST_F(ProcessArchiveTest, AConsoleThatFailsAtAnyWriteStopsTheRunThere) {
  BbsSettings settings = Quiet("03-05-1994");
  settings.FileDescMode = 'C';
  settings.DeletePacket = 'P';
  const MemoryFileSystem empty = test_.fs;
  const auto set_up = [&] {
    test_.fs = empty;
    WriteSettings(settings);
    test_.fs.WriteFile("/mail/DEMO.TWY", Pack({{"NEWFILES.DAT", ""}, {"OLD.TXT", "old"}}));
    WritePacket("03-12-1994");
    test_.clock.Set({1994, 3, 12, 12, 0, 0});
  };
  set_up();
  const std::string old_base = test_.fs.ReadFile("/mail/DEMO.TWY");
  FakeConsole whole("Y");
  Env whole_env{test_.fs, test_.clock, whole, test_.runner, test_.environment};
  ASSERT_EQ(Run(whole_env), kOk) << whole.diagnostics();
  ASSERT_NE(whole.output().find("Repacking Message Base..."), std::string::npos);
  ASSERT_FALSE(test_.fs.Exists("/mail/DEMO.QWK"));
  const std::string new_base = test_.fs.ReadFile("/mail/DEMO.TWY");

  for (int n = 1; n <= whole.writes(); ++n) {
    SCOPED_TRACE("write " + std::to_string(n) + " of " + std::to_string(whole.writes()));
    set_up();
    FakeConsole console("Y");
    console.FailWritesFrom(n);
    Env env{test_.fs, test_.clock, console, test_.runner, test_.environment};
    EXPECT_EQ(Run(env), kDiskWriteError);
    EXPECT_EQ(console.writes(), n) << "the run wrote on after a failed write";
    EXPECT_EQ(std::count(console.diagnostics().begin(), console.diagnostics().end(), '\n'), 1)
        << console.diagnostics();
    EXPECT_NE(console.diagnostics().find(" failed: disk full or write error\n"), std::string::npos)
        << console.diagnostics();
    EXPECT_TRUE(test_.fs.Exists("/mail/DEMO.QWK"));
    const std::string stored = test_.fs.ReadFile("/mail/DEMO.TWY");
    if (n < whole.writes()) {
      EXPECT_EQ(stored, old_base);
    } else {
      EXPECT_EQ(stored, new_base);
    }
  }
}

// Out of memory is a failure like any other: the standard library's
// bad_alloc, wherever a stage meets it, ends the run with 8 and the step
// named, the stored base untouched.
TEST_F(ProcessArchiveTest, OutOfMemoryEndsTheRunWith8AndNamesTheStep) {
  class ExhaustedHeap : public FileSystemWrapper {
   public:
    using FileSystemWrapper::FileSystemWrapper;
    Status Open(const std::string& name, OpenMode mode, std::unique_ptr<File>* file) override {
      if (name.find("PERSONAL.TMP") != std::string::npos) throw std::bad_alloc();
      return FileSystemWrapper::Open(name, mode, file);
    }
  };
  WriteSettings(Quiet("03-05-1994"));
  WritePacket("03-05-1994");
  ExhaustedHeap heap(test_.fs);
  Env env{heap, test_.clock, test_.console, test_.runner, test_.environment};
  EXPECT_EQ(Run(env), kNotEnoughMemory);
  EXPECT_EQ(test_.console.diagnostics(), "tarnway: importing the messages failed: " +
                                             std::string(kNotEnoughMemory.meaning()) + "\n");
  EXPECT_FALSE(test_.fs.Exists("/mail/DEMO.TWY"));
  EXPECT_TRUE(test_.fs.Exists("/mail/DEMO.QWK"));
}

// Every single failed call of every kind, at every position of a whole run
// that imports, merges the new-files listing, repacks and disposes of the
// packet: the stored archive is the whole old one or the whole new one, the
// settings never claim a repack the stored archive lacks, a run that stored
// nothing says so, and the packet opened again afterwards leaves exactly
// the base of an undisturbed run, each message once.
class RunFaultSweepTest : public ProcessArchiveTest, public ::testing::WithParamInterface<char> {
 protected:
  using Files = std::map<std::string, std::string>;
  static constexpr const char* kDirs[] = {"/opt/tarnway/", "/usr/bin/", "/mail/", "/work/"};

  static PacketBuilder Day(const std::string& date, const std::string& tag) {
    PacketBuilder packet;
    const std::string short_date = date.substr(0, 6) + date.substr(8);
    packet.BbsId("DEMO").UserName("JOHN SMITH").PacketDate(date + ",21:30:45")
        .Conference(1, "General").Conference(2, "Files")
        .Message({.conference = 1, .subject = tag + " news", .date = short_date})
        .Message({.conference = 2, .to = "JOHN SMITH", .subject = tag + " for you",
                  .date = short_date})
        .Message({.conference = 1, .from = "JOHN SMITH", .subject = tag + " by you",
                  .date = short_date})
        .NewFiles({"FILE" + tag + ".ZIP" + std::string(13, ' ') + short_date + "  A file of " +
                   tag})
        .File("BLT-" + tag, "bulletin " + tag);
    return packet;
  }
  void PutPacket(const PacketBuilder& packet) {
    Members members;
    for (const ExtraFile& file : packet.Files()) members[file.name] = file.content;
    test_.fs.WriteFile("/mail/DEMO.QWK", Pack(members));
  }

  Files Snapshot() const {
    Files files;
    for (const char* dir : kDirs) {
      for (const std::string& name : test_.fs.List(dir)) {
        files[dir + name] = test_.fs.ReadFile(dir + name);
      }
    }
    return files;
  }
  void Restore(const Files& files) {
    test_.fs = MemoryFileSystem();
    for (const char* dir : kDirs) test_.fs.AddDirectory(dir);
    for (const auto& [path, data] : files) test_.fs.WriteFile(path, data);
  }
  Status RemoveFile(const std::string& path) {
    return test_.fs.Exists(path) ? test_.fs.Remove(path) : kOk;
  }
  void ClearWork() {
    for (const std::string& name : test_.fs.List("/work/")) {
      ASSERT_EQ(test_.fs.Remove("/work/" + name), kOk);
    }
  }

  // One run through `fs`; its status.
  Status RunOn(FileSystem& fs, FakeConsole& console) {
    Env env{fs, test_.clock, console, test_.runner, test_.environment};
    return Run(env);
  }

  // The fixture: the base stored by a first day's import; the second day's
  // packet beside it, due for a repack.
  void SetUp() override {
    BbsSettings settings = Quiet("03-05-1994");
    settings.FileDescMode = 'C';
    settings.PurgeFileDescDays = 30;
    settings.DeletePacket = GetParam();
    WriteSettings(settings);
    PutPacket(Day("03-05-1994", "D1"));
    FakeConsole console;
    ASSERT_EQ(RunOn(test_.fs, console), kOk) << console.diagnostics();
    ASSERT_TRUE(test_.fs.Exists("/mail/DEMO.TWY"));
    ClearWork();
    ASSERT_EQ(RemoveFile("/mail/DEMO.QWK"), kOk);
    PutPacket(Day("03-12-1994", "D9"));
    test_.clock.Set({1994, 3, 12, 12, 0, 0});
    fixture_ = Snapshot();

    FaultyFileSystem counting(test_.fs);
    ASSERT_EQ(RunOn(counting, console), kOk) << console.diagnostics();
    for (const auto kind : FaultyFileSystem::kAllCalls) counts_.push_back(counting.calls(kind));
    reference_ = Unpack(test_.fs.ReadFile("/mail/DEMO.TWY"));
    reference_settings_ = test_.fs.ReadFile("/mail/DEMO.SET");
    ASSERT_NE(reference_settings_, fixture_["/mail/DEMO.SET"]) << "the run repacks";
    ASSERT_EQ(reference_.count("NEWFILES.DAT"), 1u);
    ASSERT_NE(reference_["NEWFILES.DAT"].find("FILED1"), std::string::npos);
  }

  Files fixture_;
  std::vector<int> counts_;
  Members reference_;
  std::string reference_settings_;
};

TEST_P(RunFaultSweepTest, EveryFailedCallLeavesTheOldBaseOrTheNewOneAndTheRerunImportsOnce) {
  int cases = 0, stored_old = 0, stored_new = 0;
  int searches = 0, searches_old = 0;  // the failed searches among them
  for (std::size_t k = 0; k < FaultyFileSystem::kCallKinds; ++k) {
    const auto kind = FaultyFileSystem::kAllCalls[k];
    for (int n = 1; n <= counts_[k]; ++n) {
      Restore(fixture_);
      FaultyFileSystem faulty(test_.fs);
      faulty.FailNth(kind, n);
      FakeConsole console;
      const Status status = RunOn(faulty, console);
      ASSERT_TRUE(faulty.struck());
      SCOPED_TRACE(faulty.struck_at() + " -> status " + std::to_string(status.code()) + "\n" +
                   console.diagnostics());
      ++cases;

      const std::string archive = test_.fs.ReadFile("/mail/DEMO.TWY");
      const std::string settings = test_.fs.ReadFile("/mail/DEMO.SET");
      const bool search = kind == FaultyFileSystem::Call::kFind;
      searches += search;
      if (archive == fixture_["/mail/DEMO.TWY"]) {
        ++stored_old;
        searches_old += search;
        EXPECT_NE(status, kOk) << "a run that stored nothing reports success";
        EXPECT_NE(console.diagnostics().find("tarnway: "), std::string::npos)
            << console.diagnostics();
        EXPECT_EQ(settings, fixture_["/mail/DEMO.SET"]) << "the settings claim a repack";
        EXPECT_EQ(test_.fs.ReadFile("/mail/DEMO.QWK"), fixture_["/mail/DEMO.QWK"]);
      } else {
        ++stored_new;
        EXPECT_EQ(Unpack(archive), reference_) << "the stored archive is neither old nor new";
        EXPECT_TRUE(settings == fixture_["/mail/DEMO.SET"] || settings == reference_settings_);
      }

      // The reader opens the packet again, undisturbed, unless it is gone
      // with the new base stored.
      if (!test_.fs.Exists("/mail/DEMO.QWK")) {
        EXPECT_NE(archive, fixture_["/mail/DEMO.TWY"]) << "the packet went, the base is old";
        if (HasFailure()) return;
        continue;
      }
      ClearWork();
      FakeConsole again;
      ASSERT_EQ(RunOn(test_.fs, again), kOk) << again.diagnostics();
      EXPECT_EQ(Unpack(test_.fs.ReadFile("/mail/DEMO.TWY")), reference_)
          << "the packet opened again lost or doubled messages";
      if (HasFailure()) return;
    }
  }
  // Figures for the notes: how many cases, and how they ended.
  std::printf("run fault sweep, DeletePacket %c: %d cases, %d kept the old base, %d stored the "
              "new one; %d failed searches, %d of them kept the old base\n",
              GetParam(), cases, stored_old, stored_new, searches, searches_old);
  EXPECT_GT(stored_old, 0);
  EXPECT_GT(stored_new, 0);
  EXPECT_GT(searches, 20) << "every search of the run fails in turn";
}

// The packet kept and marked, and the packet deleted.
INSTANTIATE_TEST_SUITE_P(Disposal, RunFaultSweepTest, ::testing::Values('N', 'Y'));

int Count(const std::string& in, const std::string& text) {
  int n = 0;
  for (std::size_t at = in.find(text); at != std::string::npos; at = in.find(text, at + 1)) ++n;
  return n;
}

// Lets each pause pass at once and runs `during_pause` at the first one.
class PausingClock : public Clock {
 public:
  explicit PausingClock(std::function<void()> during_pause)
      : during_pause_(std::move(during_pause)) {}
  DateTime Now() override { return {1994, 3, 12, 12, 0, 0}; }
  void Pause(int milliseconds) override {
    if (paused_ == 0) during_pause_();
    paused_ += milliseconds;
  }
  long long paused() const { return paused_; }

 private:
  std::function<void()> during_pause_;
  long long paused_ = 0;
};

TEST_F(ProcessArchiveTest, ASecondRunWaitsForTheLockAndSaysSoOnce) {
  WriteSettings(Quiet("03-05-1994"));
  WritePacket("03-05-1994");
  test_.fs.HoldLockElsewhere("/mail/DEMO.LCK", 5);

  ASSERT_EQ(Run(test_.env), kOk) << test_.console.diagnostics();
  EXPECT_EQ(Count(test_.console.output(), "Waiting for another Tarnway run of DEMO to end..."), 1)
      << test_.console.output();
  EXPECT_EQ(test_.fs.lock_tries(), 6);
  EXPECT_EQ(test_.clock.paused(), 5 * 50);
  EXPECT_TRUE(test_.fs.Exists("/mail/DEMO.TWY"));
  EXPECT_FALSE(test_.fs.LockHeld("/mail/DEMO.LCK")) << "the lock outlived the run";
}

TEST_F(ProcessArchiveTest, ARunThatFindsTheLockFreeSaysNothingOfIt) {
  WriteSettings(Quiet("03-05-1994"));
  WritePacket("03-05-1994");
  ASSERT_EQ(Run(test_.env), kOk) << test_.console.diagnostics();
  EXPECT_EQ(test_.console.output().find("Waiting"), std::string::npos);
  EXPECT_EQ(test_.clock.paused(), 0);
}

TEST_F(ProcessArchiveTest, AWaitThatOutlastsItsBoundStopsWith33BeforeTheBaseIsTouched) {
  WriteSettings(Quiet("03-05-1994"));
  const std::string stored = Pack({{"MESSAGES.DAT", "old"}});
  test_.fs.WriteFile("/mail/DEMO.TWY", stored);
  WritePacket("03-05-1994");
  const std::string packet = test_.fs.ReadFile("/mail/DEMO.QWK");
  test_.fs.HoldLockElsewhere("/mail/DEMO.LCK");

  EXPECT_EQ(ProcessArchive(test_.env, "/mail/DEMO.QWK", "/work/", std::chrono::seconds(2)),
            kLockViolation);
  EXPECT_EQ(test_.clock.paused(), 2000);
  EXPECT_EQ(Count(test_.console.output(), "Waiting for another Tarnway run of DEMO"), 1);
  EXPECT_EQ(test_.console.diagnostics(),
            "tarnway: waiting for another Tarnway run of DEMO failed: it still held the lock "
            "file /mail/DEMO.LCK after 2 seconds; the packet was not imported, open it again "
            "later\n");
  // Only the packet was unpacked.
  ASSERT_EQ(test_.runner.calls().size(), 1u);
  EXPECT_EQ(test_.runner.calls()[0].args[4], "/mail/DEMO.QWK");
  EXPECT_EQ(test_.fs.ReadFile("/mail/DEMO.TWY"), stored);
  EXPECT_EQ(test_.fs.ReadFile("/mail/DEMO.QWK"), packet);
  EXPECT_TRUE(test_.fs.Exists("/work/CONTROL.DAT"));
  EXPECT_FALSE(test_.fs.Exists("/work/MESSAGES.TMP")) << "staged while waiting";
}

TEST_F(ProcessArchiveTest, AfterAWaitTheRepackOfTheOtherRunCounts) {
  // Due on 03-12 by the settings read before the wait; the run that held
  // the lock repacked on that day and said so in the settings.
  WriteSettings(Quiet("03-05-1994"));
  WritePacket("03-12-1994");
  test_.fs.HoldLockElsewhere("/mail/DEMO.LCK", 1);
  PausingClock clock([this] { WriteSettings(Quiet("03-12-1994")); });
  Env env{test_.fs, clock, test_.console, test_.runner, test_.environment};

  ASSERT_EQ(Run(env), kOk) << test_.console.diagnostics();
  EXPECT_EQ(clock.paused(), 50);
  EXPECT_EQ(test_.console.output().find("Repacking Message Base..."), std::string::npos)
      << test_.console.output();
}

TEST_F(ProcessArchiveTest, LeftoverSettingsTemporariesGoOnceTheLockIsHeld) {
  WriteSettings(Quiet("03-05-1994"));
  WritePacket("03-05-1994");
  // An older version's name, another process's, and files of other BBSes
  // and of the user that only look alike.
  for (const char* name : {"DEMO.$ST", "DEMO.977.$ST", "DEMOX.977.$ST", "OTHER.TWY.9.NEW",
                           "DEMO.TXT", "DEMO.NEW"}) {
    test_.fs.WriteFile(std::string("/mail/") + name, "left");
  }
  ASSERT_EQ(Run(test_.env), kOk) << test_.console.diagnostics();
  EXPECT_EQ(test_.fs.List("/mail/"),
            (std::vector<std::string>{"DEMO.LCK", "DEMO.NEW", "DEMO.QWK", "DEMO.SET", "DEMO.TWY",
                                      "DEMO.TXT", "DEMOX.977.$ST", "OTHER.TWY.9.NEW"}));
}

// A BBS id with a dot of its own names its pending files by all of it: the
// BBS A.977 writes its settings through A.977.PID.$ST and clears what its
// own interrupted runs left, never the files of process 977 of the BBS A.
TEST_F(ProcessArchiveTest, ADottedBbsIdClearsOnlyItsOwnPendingNames) {
  Env env{log_, test_.clock, test_.console, test_.runner, test_.environment};
  ASSERT_EQ(WriteBbsSettings(env, Quiet("03-05-1994"), "/mail/A.977.SET"), kOk);
  WritePacket("03-05-1994", "A.977");
  test_.fs.WriteFile("/mail/A.977.$ST", "the BBS A's");
  test_.fs.AddDirectory("/mail/A.977.$RN/");
  test_.fs.WriteFile("/mail/A.977.12.$ST", "left");
  test_.fs.AddDirectory("/mail/A.977.12.$RN/");

  ASSERT_EQ(Run(env), kOk) << test_.console.diagnostics();
  EXPECT_EQ(log_.StepsAbout(".$ST"),
            (std::vector<std::string>{"sync /mail/A.977.4242.$ST",
                                      "replace /mail/A.977.4242.$ST /mail/A.977.SET",
                                      "remove /mail/A.977.12.$ST"}));
  std::vector<DirectoryEntry> left;
  ASSERT_EQ(test_.fs.ListDirectory("/mail/", &left), kOk);
  std::vector<std::string> names;
  for (const DirectoryEntry& entry : left) names.push_back(entry.name);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"A.977.$RN", "A.977.$ST", "A.977.LCK", "A.977.SET",
                                             "A.977.TWY", "DEMO.QWK"}));
}

// The BBS TLTNET stores its pointer file TLTNET.PTR, the staged name of a
// bulletin BLTNET.PTR: a packet that brings one stops before the stored
// base is unpacked over it, and says why.
TEST_F(ProcessArchiveTest, ABulletinStagedUnderThePointersNameStopsTheRunBeforeTheBase) {
  ASSERT_EQ(WriteBbsSettings(test_.env, Quiet("03-05-1994"), "/mail/TLTNET.SET"), kOk);
  const std::string base = Pack({{"MESSAGES.DAT", ""}, {"TLTNET.PTR", "stored pointer"}});
  test_.fs.WriteFile("/mail/TLTNET.TWY", base);
  PacketBuilder packet;
  packet.BbsId("TLTNET").PacketDate("03-05-1994,21:30:45").Conference(1, "General")
      .File("TLTNET.PTR", "pointer").File("BLTNET.PTR", "bulletin");
  Members members;
  for (const ExtraFile& file : packet.Files()) members[file.name] = file.content;
  test_.fs.WriteFile("/mail/DEMO.QWK", Pack(members));

  EXPECT_EQ(Run(test_.env), kInvalidData);
  EXPECT_EQ(test_.console.diagnostics(),
            "tarnway: moving the packet's files aside failed: a file of the packet would lie "
            "under the name of the pointer file TLTNET.PTR, which the stored base brings along; "
            "the packet is not imported\n");
  EXPECT_EQ(test_.fs.ReadFile("/mail/TLTNET.TWY"), base);
  EXPECT_EQ(test_.fs.ReadFile("/mail/DEMO.QWK"), Pack(members));
}

TEST_F(ProcessArchiveTest, AWorkDirectoryWithFilesOfItsOwnIsRefusedBeforeTheUnpack) {
  WriteSettings(Quiet("03-05-1994"));
  WritePacket("03-05-1994");
  const struct {
    const char* what;
    std::function<void(MemoryFileSystem&)> put;
    const char* named;
  } kCases[] = {
      {"a user's file", [](MemoryFileSystem& fs) { fs.WriteFile("/work/News", "mine"); }, "News"},
      {"a subdirectory", [](MemoryFileSystem& fs) { fs.AddDirectory("/work/src/"); }, "src"},
      {"a link", [](MemoryFileSystem& fs) { fs.AddSpecialEntry("/work/todo.idx"); }, "todo.idx"},
      {"a hidden file", [](MemoryFileSystem& fs) { fs.WriteFile("/work/.profile", "x"); },
       ".profile"},
      // Names alone never tell an interrupted import: a person's files of
      // names like the import's scratch names are that person's.
      {"a draft", [](MemoryFileSystem& fs) { fs.WriteFile("/work/~draft.txt", "mine"); },
       "~draft.txt"},
      {"an index of books", [](MemoryFileSystem& fs) { fs.WriteFile("/work/BOOKS.IDX", "mine"); },
       "BOOKS.IDX"},
      {"a document", [](MemoryFileSystem& fs) { fs.WriteFile("/work/TLT2025.DOC", "mine"); },
       "TLT2025.DOC"},
      {"a budget", [](MemoryFileSystem& fs) { fs.WriteFile("/work/budget.TMP", "mine"); },
       "budget.TMP"},
      {"a marker in lower case, which zip would pack",
       [](MemoryFileSystem& fs) { fs.WriteFile("/work/olx.$$$", "mine"); }, "olx.$$$"},
      // Only files are ever an import's own.
      {"a directory beside an interrupted import's run file",
       [](MemoryFileSystem& fs) {
         fs.WriteFile("/work/TARNWAY.RUN", "");
         fs.AddDirectory("/work/src/");
       },
       "src"},
      {"a directory of the run file's name",
       [](MemoryFileSystem& fs) { fs.AddDirectory("/work/TARNWAY.RUN/"); }, "TARNWAY.RUN"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    TestEnv t;
    CopyHost(t);
    c.put(t.fs);
    std::vector<DirectoryEntry> before;
    ASSERT_EQ(t.fs.ListDirectory("/work/", &before), kOk);

    EXPECT_EQ(ProcessArchive(t.env, "/mail/DEMO.QWK", "/work/"), kInvalidData);
    EXPECT_TRUE(t.runner.calls().empty());
    std::vector<DirectoryEntry> after;
    ASSERT_EQ(t.fs.ListDirectory("/work/", &after), kOk);
    EXPECT_EQ(after.size(), before.size());
    EXPECT_EQ(t.console.diagnostics(),
              std::string("tarnway: the work directory /work/ is not empty (it holds ") +
                  c.named +
                  "); give an empty work directory (tarnway PACKET WORKDIR/), since the import "
                  "would change and pack what it holds\n");
  }
}

// A work directory that is not there cannot be told empty or interrupted:
// the run stops before the unpack and says which directory, rather than
// leaving it to the unpacker (whose words named a damaged archive) or to
// one that makes the directory and is imported into without the run file.
TEST_F(ProcessArchiveTest, AWorkDirectoryThatIsNotThereStopsTheRunBeforeTheUnpack) {
  WriteSettings(Quiet("03-05-1994"));
  WritePacket("03-05-1994");
  EXPECT_EQ(ProcessArchive(test_.env, "/mail/DEMO.QWK", "/nowhere/"), kPathNotFound);
  EXPECT_TRUE(test_.runner.calls().empty());
  EXPECT_EQ(test_.console.diagnostics(),
            "tarnway: checking the work directory /nowhere/ failed: path not found\n");
  EXPECT_FALSE(test_.fs.Exists("/mail/DEMO.TWY"));
}

TEST_F(ProcessArchiveTest, TheCurrentDirectoryIsNamedByItsPath) {
  WriteSettings(Quiet("03-05-1994"));
  WritePacket("03-05-1994");
  test_.fs.AddDirectory("");
  test_.fs.WriteFile("todo.txt", "mine");
  test_.environment.SetCurrentDirectory("/home/john/");
  EXPECT_EQ(ProcessArchive(test_.env, "/mail/DEMO.QWK", ""), kInvalidData);
  EXPECT_NE(test_.console.diagnostics().find(
                "the work directory /home/john/ (the current directory) is not empty (it holds "
                "todo.txt)"),
            std::string::npos)
      << test_.console.diagnostics();
}

TEST_F(ProcessArchiveTest, WhatAnInterruptedImportLeftGivesWayAndMarkersStay) {
  WriteSettings(Quiet("03-05-1994"));
  WritePacket("03-05-1994");
  const struct {
    const char* what;
    std::function<void(MemoryFileSystem&)> put;
  } kCases[] = {
      {"a reader's markers",
       [](MemoryFileSystem& fs) {
         fs.WriteFile("/work/OLX.$$$", "marker");
         fs.WriteFile("/work/SLMR.$$$", "marker");
       }},
      {"an import killed while it worked",
       [](MemoryFileSystem& fs) {
         fs.WriteFile("/work/TARNWAY.RUN", "");
         fs.WriteFile("/work/OLX.$$$", "marker");
         for (const char* name : {"MESSAGES.TMP", "MESSAGES.DAT", "001.NDX", "~TOREADER.EXT",
                                  "STALE.TXT", ".hidden"}) {
           fs.WriteFile(std::string("/work/") + name, "stale");
         }
         fs.AddSpecialEntry("/work/LINK");
       }},
      {"an import killed while it packed",
       [](MemoryFileSystem& fs) {
         fs.AddDirectory("/work/TARNWAY.PAK/");
         fs.WriteFile("/work/STALE.TXT", "stale");
       }},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    TestEnv t;
    CopyHost(t);
    c.put(t.fs);

    ASSERT_EQ(ProcessArchive(t.env, "/mail/DEMO.QWK", "/work/"), kOk) << t.console.diagnostics();
    const Members stored = Unpack(t.fs.ReadFile("/mail/DEMO.TWY"));
    EXPECT_EQ(stored.count("MESSAGES.DAT"), 1u);
    for (const char* gone : {"MESSAGES.TMP", "STALE.TXT", "~TOREADER.EXT", ".hidden",
                             "TARNWAY.RUN"}) {
      EXPECT_EQ(stored.count(gone), 0u) << gone;
    }
    std::vector<DirectoryEntry> entries;
    ASSERT_EQ(t.fs.ListDirectory("/work/", &entries), kOk);
    std::vector<std::string> names;
    for (const DirectoryEntry& entry : entries) {
      names.push_back(entry.name);
      EXPECT_FALSE(entry.directory) << entry.name;
      EXPECT_TRUE(entry.ordinary) << entry.name;
    }
    for (const char* gone : {"TARNWAY.RUN", "STALE.TXT", "MESSAGES.TMP", ".hidden", "LINK"}) {
      EXPECT_EQ(std::count(names.begin(), names.end(), gone), 0) << gone;
    }
    if (t.fs.Exists("/work/OLX.$$$")) {
      EXPECT_EQ(t.fs.ReadFile("/work/OLX.$$$"), "marker");
    }
  }
}

TEST_F(ProcessArchiveTest, PlainUnpacksGoIntoAnyDirectory) {
  test_.fs.WriteFile("/work/News", "mine");
  test_.fs.AddDirectory("/work/src/");
  test_.fs.WriteFile("/mail/DEMO.REP", Pack({{"DEMO.MSG", "reply"}}));
  test_.fs.WriteFile("/mail/DEMO.TWY", Pack({{"MESSAGES.DAT", "base"}}));
  for (const char* archive : {"/mail/DEMO.REP", "/mail/DEMO.TWY"}) {
    EXPECT_EQ(ProcessArchive(test_.env, archive, "/work/"), kOk) << archive;
  }
  EXPECT_EQ(test_.fs.ReadFile("/work/DEMO.MSG"), "reply");
  EXPECT_EQ(test_.fs.ReadFile("/work/MESSAGES.DAT"), "base");
  EXPECT_EQ(test_.fs.ReadFile("/work/News"), "mine");
  EXPECT_EQ(test_.console.diagnostics(), "");
}

}  // namespace
}  // namespace tarnway
