#include "msgbase/packet_staging.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "platform/testing/faulty_file_system.h"
#include "platform/testing/test_env.h"
#include "platform/wildcard.h"

namespace tarnway {
namespace {

const std::string kWork = "work/";

using Files = std::map<std::string, std::string>;  // name as stored -> content

class PacketStagingTest : public ::testing::Test {
 protected:
  PacketStagingTest() {
    t_.fs.AddDirectory(kWork);
    packet_.BbsId = "ROCK";
    packet_.WelcomeFile = "HELLO";
    packet_.NewsFile = "NEWS";
    packet_.GoodbyeFile = "BYE";
  }

  // Each file holds its own name, so every move can be traced.
  void Put(const std::vector<std::string>& names, const std::string& prefix = "") {
    for (const std::string& name : names) t_.fs.WriteFile(kWork + name, prefix + name);
  }
  Files Dir() const {
    Files files;
    for (const std::string& name : t_.fs.List(kWork)) files[name] = t_.fs.ReadFile(kWork + name);
    return files;
  }
  void Stage(std::string_view key = {}) {
    EXPECT_EQ(StagePacketFiles(t_.env, kWork, packet_, key), kOk);
  }
  void Restore() { EXPECT_EQ(RestorePacketFiles(t_.env, kWork, packet_), kOk); }

  TestEnv t_;
  PacketInfo packet_;
};

const std::vector<std::string> kPacket = {
    "MESSAGES.DAT", "DOOR.ID",  "CONTROL.DAT", "HELLO",        "NEWS",    "BYE",
    "NEWFILES.DAT", "SESSION.TXT", "ROCK.PTR", "000.NDX",      "001.NDX", "PERSONAL.NDX",
    "BLT-1.5",      "BLT1",     "README.TXT"};

TEST_F(PacketStagingTest, MovesEveryPacketFileToItsStagedName) {
  Put(kPacket);
  Stage();
  EXPECT_EQ(Dir(), (Files{{"MESSAGES.TMP", "MESSAGES.DAT"},
                          {"DOOR.TMP", "DOOR.ID"},
                          {"CONTROL.TMP", "CONTROL.DAT"},
                          {"WELCOME.TMP", "HELLO"},
                          {"NEWS.TMP", "NEWS"},
                          {"GOODBYE.TMP", "BYE"},
                          {"NEWFILES.TMP", "NEWFILES.DAT"},
                          {"SESSION.TMP", "SESSION.TXT"},
                          {"POINTER.TMP", "ROCK.PTR"},
                          {"000.IDX", "000.NDX"},
                          {"001.IDX", "001.NDX"},
                          {"PERSONAL.IDX", "PERSONAL.NDX"},
                          {"TLT-1.5", "BLT-1.5"},
                          {"TLT1", "BLT1"},
                          {"~README.TXT", "README.TXT"}}));
}

// A search of the work directory that fails must not make the packet's
// message file look missing: it is staged all the same, and the failure is
// the result.
TEST_F(PacketStagingTest, AFailedSearchStillStagesThePacketsOwnFiles) {
  Put({"MESSAGES.DAT", "CONTROL.DAT"});
  FaultyFileSystem blind(t_.fs);
  blind.FailEvery(FaultyFileSystem::Call::kFind, kDiskReadError);
  Env env{blind, t_.clock, t_.console, t_.runner, t_.environment};
  EXPECT_EQ(StagePacketFiles(env, kWork, packet_, {}), kDiskReadError);
  EXPECT_EQ(Dir(), (Files{{"CONTROL.TMP", "CONTROL.DAT"}, {"MESSAGES.TMP", "MESSAGES.DAT"}}));
}

// Every call of staging, then every call of restore, fails in turn: the
// call says so, and no file is lost on the way. Each file of the packet that
// the base keeps lies once under its own name or its staged one, and each
// of the base's is there unless the packet's copy has taken its name.
TEST_F(PacketStagingTest, EveryFailedCallIsReportedAndLosesNoFile) {
  packet_.BbsId = "TLTNET";
  const std::vector<std::string> packet = {"MESSAGES.DAT", "CONTROL.DAT", "HELLO", "NEWS",
                                           "TLTNET.PTR",   "001.NDX",     "BLT1",  "README",
                                           "TLTNET.RED"};
  const std::vector<std::string> kept = {"CONTROL.DAT", "HELLO", "NEWS", "TLTNET.PTR", "BLT1",
                                         "README"};
  const std::vector<std::string> base = {"MESSAGES.DAT", "CONTROL.DAT", "NEWS", "TLTNET.PTR",
                                         "TLTNET.RED",   "001.NDX",     "BLT2"};
  const auto expect_nothing_lost = [&](bool restoring) {
    std::map<std::string, int> found;  // content -> how often
    for (const auto& [name, content] : Dir()) ++found[content];
    for (const std::string& name : kept) EXPECT_EQ(found[name], 1) << name;
    if (!restoring) return;
    for (const std::string& name : base) {
      const bool replaced = t_.fs.Exists(kWork + name) && t_.fs.ReadFile(kWork + name) == name;
      EXPECT_TRUE(found["db " + name] == 1 || replaced) << "the base's " << name;
    }
  };
  const auto stage = [&](FileSystem& fs) {
    Env env{fs, t_.clock, t_.console, t_.runner, t_.environment};
    return StagePacketFiles(env, kWork, packet_, "5000");
  };
  const auto restore = [&](FileSystem& fs) {
    Env env{fs, t_.clock, t_.console, t_.runner, t_.environment};
    return RestorePacketFiles(env, kWork, packet_);
  };
  Put(packet);
  const Files unpacked = Dir();
  FaultyFileSystem counting_stage(t_.fs);
  ASSERT_EQ(stage(counting_stage), kOk);
  Put(base, "db ");
  const Files staged = Dir();
  FaultyFileSystem counting_restore(t_.fs);
  ASSERT_EQ(restore(counting_restore), kOk);

  const struct {
    bool restoring;
    const FaultyFileSystem& counted;
    const Files& before;
  } steps[] = {{false, counting_stage, unpacked}, {true, counting_restore, staged}};
  int cases = 0;
  for (const auto& step : steps) {
    for (const auto call : FaultyFileSystem::kAllCalls) {
      for (int n = 1; n <= step.counted.calls(call); ++n) {
        t_.fs = MemoryFileSystem();
        t_.fs.AddDirectory(kWork);
        for (const auto& [name, content] : step.before) t_.fs.WriteFile(kWork + name, content);
        FaultyFileSystem faulty(t_.fs);
        faulty.FailNth(call, n);
        const Status status = step.restoring ? restore(faulty) : stage(faulty);
        SCOPED_TRACE(std::string(step.restoring ? "restore: " : "staging: ") +
                     faulty.struck_at());
        EXPECT_NE(status, kOk);
        expect_nothing_lost(step.restoring);
        ++cases;
      }
    }
  }
  EXPECT_GT(cases, 40);
}

TEST_F(PacketStagingTest, RestoreReplacesTheDatabaseCopiesAndDropsTheImportInputs) {
  Put(kPacket);
  t_.fs.WriteFile(kWork + "BLT-1.5", "BLT-1.5", 0x1C8A6000);
  t_.fs.WriteFile(kWork + "NEWS", "NEWS", 0x1C8B6000);
  Stage();
  // The stored database unpacked over the staged packet.
  Put({"MESSAGES.DAT", "001.NDX", "002.NDX", "PERSONAL.NDX", "CONTROL.DAT", "NEWS", "DOOR.ID",
       "BLT-1.5", "BLT-2.0", "ROCK.PTR", "NEWFILES.DAT"},
      "db ");
  // The import writes the database indexes and MESSAGES.DAT.

  Restore();

  EXPECT_EQ(Dir(), (Files{{"MESSAGES.DAT", "db MESSAGES.DAT"},
                          {"001.NDX", "db 001.NDX"},
                          {"002.NDX", "db 002.NDX"},
                          {"PERSONAL.NDX", "db PERSONAL.NDX"},
                          {"DOOR.ID", "DOOR.ID"},
                          {"CONTROL.DAT", "CONTROL.DAT"},
                          {"HELLO", "HELLO"},
                          {"NEWS", "NEWS"},
                          {"BYE", "BYE"},
                          {"NEWFILES.DAT", "NEWFILES.DAT"},
                          {"SESSION.TXT", "SESSION.TXT"},
                          {"ROCK.PTR", "ROCK.PTR"},
                          {"BLT-1.5", "BLT-1.5"},
                          {"BLT-2.0", "db BLT-2.0"},
                          {"BLT1", "BLT1"},
                          {"README.TXT", "README.TXT"}}));
  // Renames keep the stamps that the ageing of bulletins and news relies on.
  std::uint32_t stamp = 0;
  ASSERT_EQ(t_.fs.GetStamp(kWork + "BLT-1.5", &stamp), kOk);
  EXPECT_EQ(stamp, 0x1C8A6000u);
  ASSERT_EQ(t_.fs.GetStamp(kWork + "NEWS", &stamp), kOk);
  EXPECT_EQ(stamp, 0x1C8B6000u);
}

TEST_F(PacketStagingTest, TheDatabaseOverwritesNoOtherFileOfThePacket) {
  // A QWKE packet: area attributes, extended headers, votes; lower case as
  // a packet made on Unix may spell them.
  Put({"CONTROL.DAT", "MESSAGES.DAT", "001.NDX", "TOREADER.EXT", "headers.dat", "Voting.Dat",
       "ROCK.RED"});
  Stage();
  // The stored database, as the first packet ever stored left it, with the
  // read marks of the stored base.
  Put({"CONTROL.DAT", "MESSAGES.DAT", "001.NDX", "TOREADER.EXT", "HEADERS.DAT", "VOTING.DAT",
       "NETFLAGS.DAT", "ROCK.RED"},
      "db ");
  // The import merges the packet's extended headers into HEADERS.DAT, and
  // its votes into VOTING.DAT: both keyed by the packet's offsets.
  EXPECT_EQ(t_.fs.ReadFile(kWork + "HEADERS.TMP"), "headers.dat");
  EXPECT_EQ(t_.fs.ReadFile(kWork + "VOTING.TMP"), "Voting.Dat");

  Restore();

  EXPECT_EQ(Dir(), (Files{{"CONTROL.DAT", "CONTROL.DAT"},
                          {"MESSAGES.DAT", "db MESSAGES.DAT"},
                          {"001.NDX", "db 001.NDX"},
                          {"TOREADER.EXT", "TOREADER.EXT"},
                          {"VOTING.DAT", "db VOTING.DAT"},
                          {"HEADERS.DAT", "db HEADERS.DAT"},
                          {"NETFLAGS.DAT", "db NETFLAGS.DAT"},
                          {"ROCK.RED", "db ROCK.RED"}}));
}

// Whatever CONTROL.DAT calls them, and whatever their names look like, the
// packet's indexes and read marks never come back over the base's.
TEST_F(PacketStagingTest, IndexesAndReadMarksOfThePacketNeverReplaceTheBasesOwn) {
  packet_.BbsId = "BLTNET";
  packet_.WelcomeFile = "001.NDX";
  packet_.NewsFile = "OLD.RED";
  Put({"CONTROL.DAT", "MESSAGES.DAT", "001.NDX", "OLD.RED", "BLTNET.RED", "BLT1"});
  Stage();
  Put({"MESSAGES.DAT", "001.NDX", "OLD.RED", "BLTNET.RED"}, "db ");
  Restore();
  EXPECT_EQ(Dir(), (Files{{"CONTROL.DAT", "CONTROL.DAT"},
                          {"MESSAGES.DAT", "db MESSAGES.DAT"},
                          {"001.NDX", "db 001.NDX"},
                          {"OLD.RED", "db OLD.RED"},
                          {"BLTNET.RED", "db BLTNET.RED"},
                          {"BLT1", "BLT1"}}));
}

TEST_F(PacketStagingTest, WhatTheRunLeavesAloneStaysAndThePacketsMarksOfBothReadersGo) {
  Put({"CONTROL.DAT", "MESSAGES.DAT", "OLX.$$$", "TARNWAY.RUN", "ROCK.red", "ROCK.xti"});
  const auto left_alone = [](std::string_view name) {
    return name == "OLX.$$$" || name == "TARNWAY.RUN";
  };
  EXPECT_EQ(StagePacketFiles(t_.env, kWork, packet_, {}, left_alone), kOk);
  EXPECT_EQ(Dir(), (Files{{"CONTROL.TMP", "CONTROL.DAT"},
                          {"MESSAGES.TMP", "MESSAGES.DAT"},
                          {"OLX.$$$", "OLX.$$$"},
                          {"TARNWAY.RUN", "TARNWAY.RUN"}}));
  Put({"MESSAGES.DAT", "ROCK.XTI"}, "db ");
  Restore();
  EXPECT_EQ(Dir(), (Files{{"CONTROL.DAT", "CONTROL.DAT"},
                          {"MESSAGES.DAT", "db MESSAGES.DAT"},
                          {"OLX.$$$", "OLX.$$$"},
                          {"ROCK.XTI", "db ROCK.XTI"},
                          {"TARNWAY.RUN", "TARNWAY.RUN"}}));
}

TEST_F(PacketStagingTest, FilesThePacketLacksStayAsTheDatabaseHasThem) {
  Put({"CONTROL.DAT", "001.NDX"});
  Stage();
  EXPECT_FALSE(t_.fs.Exists(kWork + "MESSAGES.TMP"));
  Put({"NEWS", "HELLO", "BLT-2.0", "DOOR.ID", "MESSAGES.DAT"}, "db ");

  Restore();

  EXPECT_EQ(Dir(), (Files{{"CONTROL.DAT", "CONTROL.DAT"},
                          {"NEWS", "db NEWS"},
                          {"HELLO", "db HELLO"},
                          {"BLT-2.0", "db BLT-2.0"},
                          {"DOOR.ID", "db DOOR.ID"},
                          {"MESSAGES.DAT", "db MESSAGES.DAT"}}));
}

TEST_F(PacketStagingTest, RestoreAfterAStagingThatMovedNothingChangesNothing) {
  Stage();
  Put({"MESSAGES.DAT", "001.NDX", "NEWS", "BLT-2.0", "CONTROL.DAT"}, "db ");
  const Files before = Dir();
  Restore();
  EXPECT_EQ(Dir(), before);
}

TEST_F(PacketStagingTest, NamesAreFoundWhateverTheirCase) {
  // A packet made on Unix.
  Put({"messages.dat", "control.dat", "001.ndx", "blt-1.5", "news"});
  Stage();
  EXPECT_EQ(t_.fs.ReadFile(kWork + "MESSAGES.TMP"), "messages.dat");
  EXPECT_EQ(t_.fs.ReadFile(kWork + "CONTROL.TMP"), "control.dat");
  EXPECT_EQ(t_.fs.ReadFile(kWork + "001.IDX"), "001.ndx");
  EXPECT_EQ(t_.fs.ReadFile(kWork + "TLT-1.5"), "blt-1.5");
  EXPECT_EQ(t_.fs.ReadFile(kWork + "NEWS.TMP"), "news");
  Put({"BLT-1.5", "NEWS"}, "db ");
  Restore();
  EXPECT_EQ(t_.fs.ReadFile(kWork + "BLT-1.5"), "blt-1.5");
  EXPECT_EQ(t_.fs.ReadFile(kWork + "NEWS"), "news");
  EXPECT_EQ(t_.fs.List(kWork).size(), 3u);  // CONTROL.DAT, the bulletin, the news
}

// ENiGMA names conference 1's index 0001.ndx; readers, the rules and the
// stored base know it as 001.NDX. A packet that names one conference's
// index twice gets one staged index holding both.
TEST_F(PacketStagingTest, IndexesAreStagedUnderTheNamesOfTheirConferences) {
  Put({"CONTROL.DAT", "MESSAGES.DAT", "0001.ndx", "1234.ndx", "00007.NDX", "65535.NDX",
       "personal.ndx", "CHAT.NDX"});
  Stage();
  EXPECT_EQ(Dir(), (Files{{"CONTROL.TMP", "CONTROL.DAT"},
                          {"MESSAGES.TMP", "MESSAGES.DAT"},
                          {"001.IDX", "0001.ndx"},
                          {"1234.IDX", "1234.ndx"},
                          {"007.IDX", "00007.NDX"},
                          {"65535.IDX", "65535.NDX"},
                          {"personal.IDX", "personal.ndx"},
                          {"CHAT.IDX", "CHAT.NDX"}}));

  t_.fs = MemoryFileSystem();
  t_.fs.AddDirectory(kWork);
  Put({"001.NDX", "0001.ndx"});
  Stage();
  const std::string both = t_.fs.ReadFile(kWork + "001.IDX");
  EXPECT_TRUE(both == "001.NDX0001.ndx" || both == "0001.ndx001.NDX") << both;
  EXPECT_EQ(t_.fs.List(kWork), std::vector<std::string>{"001.IDX"});
}

// Files under the names that only staging and the import write cannot be
// the packet's own: they would be imported in place of a staged file, or
// unpacked from the stored base over one. They go before anything is
// staged.
TEST_F(PacketStagingTest, FilesUnderStagedNamesGiveWayToThePacketsOwn) {
  Put({"MESSAGES.TMP", "007.IDX", "PERSONAL.IDX", "CONTROL.TMP", "NEWS.TMP", "WELCOME.TMP",
       "GOODBYE.TMP", "DOOR.TMP", "SESSION.TMP", "NEWFILES.TMP", "POINTER.TMP", "TLT-1.5",
       "TLT-9", "TEMP.NDX", "PERSONAL.TMP", "5000.TMP", "NEWFILES.TM2", "HEADERS.TMP",
       "~TOREADER.EXT", "HEADERS.TM2", "READMARK.TMP", "READMARK.OLD"},
      "stale ");
  Put({"MESSAGES.DAT", "CONTROL.DAT", "NEWS", "HELLO", "ROCK.PTR", "001.NDX", "BLT-1.5",
       "HEADERS.DAT", "TOREADER.EXT"});

  Stage("5000");

  EXPECT_EQ(Dir(), (Files{{"MESSAGES.TMP", "MESSAGES.DAT"},
                          {"HEADERS.TMP", "HEADERS.DAT"},
                          {"~TOREADER.EXT", "TOREADER.EXT"},
                          {"CONTROL.TMP", "CONTROL.DAT"},
                          {"NEWS.TMP", "NEWS"},
                          {"WELCOME.TMP", "HELLO"},
                          {"POINTER.TMP", "ROCK.PTR"},
                          {"001.IDX", "001.NDX"},
                          {"TLT-1.5", "BLT-1.5"}}));
}

TEST_F(PacketStagingTest, TheOldRepliesScratchIsClearedOnlyWhenItsKeyIsGiven) {
  // Without the key such a file is, as far as staging can tell, the
  // packet's own, and is kept aside like any other.
  Put({"5000.TMP", "77.TMP"}, "stale ");
  Stage();
  EXPECT_EQ(Dir(), (Files{{"~5000.TMP", "stale 5000.TMP"}, {"~77.TMP", "stale 77.TMP"}}));
  t_.fs = MemoryFileSystem();
  t_.fs.AddDirectory(kWork);
  Put({"5000.TMP", "77.TMP"}, "stale ");
  Stage("77");
  EXPECT_EQ(Dir(), (Files{{"~5000.TMP", "stale 5000.TMP"}}));
}

// What the import and the listings write between staging and restore:
// their scratch files, each made and erased again.
void WriteScratchFiles(MemoryFileSystem& fs) {
  for (const char* name : {"PERSONAL.TMP", "5000.TMP", "TEMP.NDX", "NEWFILES.TM2",
                           "HEADERS.TM2", "VOTING.TM2", "READMARK.OLD"}) {
    fs.WriteFile(kWork + name, "scratch");
    ASSERT_EQ(fs.Remove(kWork + name), kOk);
  }
}

// Whatever the BBS calls itself, its pointer file is staged under a name no
// other file of the packet, and no scratch file, takes: the packet is
// imported with every file restored under its own name, and the base's
// read marks, named after the packet, stay the base's. An id named like a
// staged or scratch file (NEWS.PTR staged as NEWS.TMP would lie where the
// news file lies, PERSONAL.TMP and 5000.TMP are the import's scratch
// lists), like a bulletin (BLT*.*) or like a staged bulletin or other file
// (TLT*.*, ~*.*), or holding a dot.
TEST_F(PacketStagingTest, EveryBbsIdImportsItsPacketWholeUnderItsOwnNames) {
  for (const char* id : {"ROCK", "MESSAGES", "HEADERS", "VOTING", "DOOR", "CONTROL", "WELCOME",
                         "NEWS", "GOODBYE", "NEWFILES", "SESSION", "POINTER", "PERSONAL", "5000",
                         "TEMP", "READMARK", "BLTNET", "TLTNET", "~NET", "A.B", "BLT.X", "A.IDX",
                         "NEWS.TMP"}) {
    SCOPED_TRACE(id);
    t_.fs = MemoryFileSystem();
    t_.fs.AddDirectory(kWork);
    packet_.BbsId = id;
    const std::string pointer = std::string(id) + ".PTR";
    // MultiMail's, named after a packet ID.QWK (its name up to the dot).
    const std::string marks = std::string(id).substr(0, std::string(id).find('.')) + ".RED";
    Put({"MESSAGES.DAT", "HEADERS.DAT", "VOTING.DAT", "DOOR.ID", "CONTROL.DAT", "HELLO", "NEWS",
         "BYE", "NEWFILES.DAT", "SESSION.TXT", pointer, marks, "001.NDX", "BLT1", "README"});
    Stage("5000");
    // Nothing of the packet's lies where the base's files will.
    for (const auto& [name, content] : Dir()) {
      EXPECT_FALSE(SameName(name, content)) << name << " is not staged";
    }
    Put({"MESSAGES.DAT", "HEADERS.DAT", "VOTING.DAT", "CONTROL.DAT", "NEWS", pointer, marks,
         "001.NDX", "BLT1", "BLT2"},
        "db ");
    WriteScratchFiles(t_.fs);
    // The import reads these and erases NEWFILES.TMP, which it merges.
    EXPECT_EQ(t_.fs.ReadFile(kWork + "MESSAGES.TMP"), "MESSAGES.DAT");
    EXPECT_EQ(t_.fs.ReadFile(kWork + "NEWFILES.TMP"), "NEWFILES.DAT");
    EXPECT_EQ(t_.fs.ReadFile(kWork + "001.IDX"), "001.NDX");
    Restore();
    Files expected;
    for (const char* name : {"DOOR.ID", "CONTROL.DAT", "HELLO", "NEWS", "BYE",
                                   "NEWFILES.DAT", "SESSION.TXT", "BLT1", "README"}) {
      expected[name] = name;
    }
    expected[pointer] = pointer;
    for (const std::string& name : std::vector<std::string>{"MESSAGES.DAT", "HEADERS.DAT",
                                                            "VOTING.DAT", "001.NDX", "BLT2", marks}) {
      expected[name] = "db " + name;
    }
    EXPECT_EQ(Dir(), expected);
  }
}

// The one packet no staging keeps whole: a file whose staged name is the
// name of the pointer file, which the stored base brings along and would
// unpack over it. Staging says so, and the run stops before the base is
// unpacked.
TEST_F(PacketStagingTest, AFileStagedUnderThePointersNameIsRefused) {
  const struct {
    const char* id;
    const char* file;
  } cases[] = {{"TLTNET", "BLTNET.PTR"}, {"~NET", "NET.PTR"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    t_.fs = MemoryFileSystem();
    t_.fs.AddDirectory(kWork);
    packet_.BbsId = c.id;
    Put({"CONTROL.DAT", c.file, std::string(c.id) + ".PTR"});
    EXPECT_EQ(StagePacketFiles(t_.env, kWork, packet_), kInvalidData);
  }
}

// The welcome, news and goodbye files CONTROL.DAT names: each file of the
// packet is staged once, by the entry of its own (a news file NEWFILES.DAT
// is the new-files listing, which the import merges), under no name that
// another file takes; a name that is a staged one (a news file WELCOME.TMP,
// where the welcome file lies staged) or one of the base's own files names
// no file, and the run's own file stays where it is. After restore nothing
// of the packet is lost or mixed up.
TEST_F(PacketStagingTest, TextFileNamesThatMeetOtherNamesStageEachFileOnce) {
  struct Case {
    const char* what;
    std::string welcome, news, goodbye;
    std::vector<std::string> packet;  // besides CONTROL.DAT
    Files staged;                     // besides CONTROL.TMP
    Files restored;                   // besides CONTROL.DAT and the base's MESSAGES.DAT
  };
  const std::vector<Case> cases = {
      {"a news file named like the welcome file's staged name",
       "HELLO", "WELCOME.TMP", "BYE", {"HELLO", "BYE"},
       {{"WELCOME.TMP", "HELLO"}, {"GOODBYE.TMP", "BYE"}},
       {{"HELLO", "HELLO"}, {"BYE", "BYE"}}},
      {"one file named by all three", "HELLO", "hello", "HELLO", {"HELLO"},
       {{"WELCOME.TMP", "HELLO"}}, {{"HELLO", "HELLO"}}},
      {"text files named like the listing, the session and the pointer",
       "SESSION.TXT", "NEWFILES.DAT", "ROCK.PTR", {"SESSION.TXT", "NEWFILES.DAT", "ROCK.PTR"},
       {{"SESSION.TMP", "SESSION.TXT"}, {"NEWFILES.TMP", "NEWFILES.DAT"},
        {"POINTER.TMP", "ROCK.PTR"}},
       {{"SESSION.TXT", "SESSION.TXT"}, {"NEWFILES.DAT", "NEWFILES.DAT"},
        {"ROCK.PTR", "ROCK.PTR"}}},
      {"text files named like the base's messages, index and marks",
       "MESSAGES.DAT", "001.NDX", "ROCK.RED", {"MESSAGES.DAT", "001.NDX", "ROCK.RED"},
       {{"MESSAGES.TMP", "MESSAGES.DAT"}, {"001.IDX", "001.NDX"}}, {}},
      {"text files under staged names and the pointer's", "POINTER.TMP", "TLT1", "~BYE",
       {"POINTER.TMP", "TLT1", "~BYE", "ROCK.PTR"}, {{"POINTER.TMP", "ROCK.PTR"}},
       {{"ROCK.PTR", "ROCK.PTR"}}},
      {"a welcome file named like the run's own file", "TARNWAY.RUN", "NEWS", "BYE",
       {"TARNWAY.RUN", "NEWS"}, {{"TARNWAY.RUN", "TARNWAY.RUN"}, {"NEWS.TMP", "NEWS"}},
       {{"TARNWAY.RUN", "TARNWAY.RUN"}, {"NEWS", "NEWS"}}},
  };
  const auto left_alone = [](std::string_view name) { return SameName(name, "TARNWAY.RUN"); };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    t_.fs = MemoryFileSystem();
    t_.fs.AddDirectory(kWork);
    packet_.WelcomeFile = c.welcome;
    packet_.NewsFile = c.news;
    packet_.GoodbyeFile = c.goodbye;
    Put({"CONTROL.DAT"});
    Put(c.packet);
    EXPECT_EQ(StagePacketFiles(t_.env, kWork, packet_, {}, left_alone), kOk);
    Files staged = c.staged;
    staged["CONTROL.TMP"] = "CONTROL.DAT";
    EXPECT_EQ(Dir(), staged);
    Put({"MESSAGES.DAT"}, "db ");
    Restore();
    Files restored = c.restored;
    restored["CONTROL.DAT"] = "CONTROL.DAT";
    restored["MESSAGES.DAT"] = "db MESSAGES.DAT";
    EXPECT_EQ(Dir(), restored);
  }
}

TEST_F(PacketStagingTest, UnusableFileNamesFromTheControlFileNameNoFile) {
  // Members that unzip writes under such names stay untouched, and no name
  // acts as a wildcard on the staged database.
  for (const char* name : {"*.*", "*.NDX", "N?WS", "..", ".", "../NEWS", "A/B", "A\\B",
                           "C:NEWS", ""}) {
    SCOPED_TRACE(name);
    t_.fs = MemoryFileSystem();
    t_.fs.AddDirectory(kWork);
    t_.fs.AddDirectory("work/A");
    packet_.WelcomeFile = name;
    packet_.NewsFile = name;
    packet_.GoodbyeFile = name;
    t_.fs.WriteFile(kWork + "*.*", "star dot star");
    t_.fs.WriteFile(kWork + "*.NDX", "star dot ndx");
    t_.fs.WriteFile(kWork + "N?WS", "question");
    t_.fs.WriteFile("work/A/B", "inside a directory");
    Put({"CONTROL.DAT", "001.NDX"});

    Stage();
    EXPECT_FALSE(t_.fs.Exists(kWork + "NEWS.TMP"));
    EXPECT_FALSE(t_.fs.Exists(kWork + "WELCOME.TMP"));
    Put({"MESSAGES.DAT", "001.NDX", "002.NDX", "NEWS"}, "db ");
    Restore();

    EXPECT_EQ(t_.fs.ReadFile(kWork + "*.*"), "star dot star");
    EXPECT_EQ(t_.fs.ReadFile(kWork + "*.NDX"), "star dot ndx");
    EXPECT_EQ(t_.fs.ReadFile(kWork + "N?WS"), "question");
    EXPECT_EQ(t_.fs.ReadFile("work/A/B"), "inside a directory");
    EXPECT_EQ(Dir(), (Files{{"CONTROL.DAT", "CONTROL.DAT"},
                            {"MESSAGES.DAT", "db MESSAGES.DAT"},
                            {"001.NDX", "db 001.NDX"},
                            {"002.NDX", "db 002.NDX"},
                            {"NEWS", "db NEWS"}}));
  }
}

TEST_F(PacketStagingTest, AnUnusableBbsIdStagesNoPointerFile) {
  for (const char* id : {"*", "", "../ROCK", ".ROCK"}) {
    SCOPED_TRACE(id);
    t_.fs = MemoryFileSystem();
    t_.fs.AddDirectory(kWork);
    packet_.BbsId = id;
    Put({"ROCK.PTR", "X.PTR", "CONTROL.DAT"});
    Stage();
    EXPECT_EQ(Dir(), (Files{{"~ROCK.PTR", "ROCK.PTR"},
                            {"~X.PTR", "X.PTR"},
                            {"CONTROL.TMP", "CONTROL.DAT"}}));
  }
}

}  // namespace
}  // namespace tarnway
