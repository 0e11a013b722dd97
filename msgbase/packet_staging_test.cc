#include "msgbase/packet_staging.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "platform/testing/faulty_file_system.h"
#include "platform/testing/test_env.h"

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
                          {"ROCK.TMP", "ROCK.PTR"},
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

// A text file that CONTROL.DAT names by a staged name is no file of the
// packet's: the welcome file staged before it stays the welcome file.
TEST_F(PacketStagingTest, ATextFileNamedLikeAStagedFileMovesNoOtherFile) {
  packet_.NewsFile = "WELCOME.TMP";
  Put({"CONTROL.DAT", "HELLO", "BYE"});
  Stage();
  Restore();
  EXPECT_EQ(Dir(), (Files{{"CONTROL.DAT", "CONTROL.DAT"}, {"HELLO", "HELLO"}, {"BYE", "BYE"}}));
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

TEST_F(PacketStagingTest, LeftoversOfAnInterruptedRunGiveWayToThePacket) {
  // A run that stopped between staging and restore left staged and scratch
  // files; the reader then unpacked the next packet over them.
  Put({"MESSAGES.TMP", "007.IDX", "PERSONAL.IDX", "CONTROL.TMP", "NEWS.TMP", "WELCOME.TMP",
       "GOODBYE.TMP", "DOOR.TMP", "SESSION.TMP", "NEWFILES.TMP", "ROCK.TMP", "TLT-1.5", "TLT-9",
       "TEMP.NDX", "PERSONAL.TMP", "5000.TMP", "NEWFILES.TM2", "HEADERS.TMP", "~TOREADER.EXT",
       "HEADERS.TM2", "READMARK.TMP", "READMARK.OLD"},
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
                          {"ROCK.TMP", "ROCK.PTR"},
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

TEST_F(PacketStagingTest, ABbsIdNamedLikeAStagedFileLosesNoPacketFile) {
  // CONTROL.PTR would be staged as CONTROL.TMP, where the control file lies.
  // The second rename finds its name taken and says so; the run stops there.
  packet_.BbsId = "CONTROL";
  Put({"CONTROL.DAT", "CONTROL.PTR"});
  EXPECT_EQ(StagePacketFiles(t_.env, kWork, packet_), kAccessDenied);
  EXPECT_EQ(t_.fs.ReadFile(kWork + "CONTROL.TMP"), "CONTROL.DAT");
  EXPECT_EQ(t_.fs.ReadFile(kWork + "~CONTROL.PTR"), "CONTROL.PTR");
  Put({"CONTROL.DAT", "CONTROL.PTR"}, "db ");
  Restore();
  EXPECT_EQ(Dir(), (Files{{"CONTROL.DAT", "CONTROL.DAT"}, {"CONTROL.PTR", "CONTROL.PTR"}}));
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
