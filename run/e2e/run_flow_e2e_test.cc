// The run flow in whole runs of the binary: the command line, which archives
// are only unpacked, the questions, the repack test, the disposal of the
// packet and the exit codes, each checked on disk.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "run/e2e/fixtures.h"
#include "run/e2e/sandbox.h"

namespace tarnway::e2e {
namespace {

using Names = std::vector<std::string>;
using Snapshot = std::map<std::string, std::string>;

Snapshot TakeSnapshot(const std::string& dir) {
  Snapshot files;
  for (const std::string& name : ListDir(dir)) files[name] = ReadFile(dir + name);
  return files;
}

Names FileNames(const PacketBuilder& packet) {
  Names names;
  for (const ExtraFile& file : packet.Files()) names.push_back(file.name);
  std::sort(names.begin(), names.end());
  return names;
}

bool Holds(const Names& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// The value of entry [7], the last repack date, in the settings file.
std::string LastRepackDate(Sandbox& box) {
  const Names lines = TextLines(box.down() + "DEMO.SET");
  return lines.size() > 13 ? lines[13] : "";
}

bool StartsWithNotice(const std::string& messages_dat) {
  return messages_dat.rfind("Created By Tarnway.", 0) == 0;
}

// Imports the day-1 packet with settings that ask nothing, so that the
// packet directory holds DEMO.TWY and DEMO.SET of a BBS that has a history.
// The day-1 packet is deleted and the work directory emptied afterwards.
void StoreDayOne(Sandbox& box) {
  box.WriteSettings(kBbs, QuietSettings("03-05-2026"));
  const std::string packet = box.MakeZipPacket(DayPacket("03-05-2026", "D1"), box.down() + "DAY1.QWK");
  const RunResult run = box.Run({packet, box.work()});
  ASSERT_EQ(run.exit_code, 0) << Describe(run);
  ASSERT_TRUE(Exists(box.down() + "DEMO.TWY"));
  std::filesystem::remove(packet);
  box.ClearWork();
}

TEST(CommandLineE2eTest, NoArgumentEndsAtOnceWithoutAWord) {
  for (const bool pty : {false, true}) {
    SCOPED_TRACE(pty ? "on a terminal" : "on pipes");
    Sandbox box;
    RunOptions options;
    options.pty = pty;
    const RunResult run = box.Run(options);
    EXPECT_EQ(run.exit_code, 0) << Describe(run);
    EXPECT_EQ(run.console, "");
    EXPECT_EQ(run.err, "");
    // Not even the configuration file is made.
    EXPECT_EQ(ListDir(box.bin()), Names{"tarnway"});
  }
}

TEST(CommandLineE2eTest, SingleArgumentWorksInTheCurrentDirectory) {
  // The way MultiMail calls its unarchiver: the packet alone, in the work
  // directory. Every work file is then relative to the current directory.
  const struct {
    const char* what;
    std::string argument;  // "" stands for the absolute path
  } kCases[] = {
      {"absolute packet path", ""},
      {"relative packet path", "../down/DEMO.QWK"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    Sandbox box;
    box.WriteSettings(kBbs, QuietSettings("03-05-2026"));
    const std::string packet =
        box.MakeZipPacket(DayPacket("03-05-2026", "D1"), box.down() + "DEMO.QWK");
    RunOptions options;
    options.args = {c.argument.empty() ? packet : c.argument};
    options.cwd = box.work();
    const RunResult run = box.Run(options);
    ASSERT_EQ(run.exit_code, 0) << Describe(run);

    EXPECT_EQ(ListDir(box.work()),
              (Names{"001.NDX", "002.NDX", "5000.NDX", "BLT-D1", "CONTROL.DAT", "MESSAGES.DAT",
                     "NEWS", "PERSONAL.NDX", "TARNWAY.IMP"}));
    EXPECT_EQ(TextLines(box.work() + "CONTROL.DAT")[12], "O_REPLIES");
    EXPECT_EQ(ZipNames(box.down() + "DEMO.TWY"), ListDir(box.work()));
    EXPECT_EQ(ListDir(box.root()), (Names{"bin", "config", "down", "stage1", "work"}));
  }
}

TEST(CommandLineE2eTest, WorkDirectoryGivenWithoutItsSlash) {
  Sandbox box;
  box.WriteSettings(kBbs, QuietSettings("03-05-2026"));
  const std::string packet =
      box.MakeZipPacket(DayPacket("03-05-2026", "D1"), box.down() + "DEMO.QWK");
  std::string work = box.work();
  work.pop_back();
  const RunResult run = box.Run({packet, work});
  ASSERT_EQ(run.exit_code, 0) << Describe(run);
  EXPECT_TRUE(Exists(box.work() + "CONTROL.DAT"));
  EXPECT_EQ(ZipNames(box.down() + "DEMO.TWY"), ListDir(box.work()));
  // Nothing was made beside the work directory under "work" + a file name.
  EXPECT_EQ(ListDir(box.root()), (Names{"bin", "config", "down", "stage1", "work"}));
}

TEST(ArchiveKindE2eTest, NameDecidesBetweenUnpackAndImport) {
  // ".REP" and the database extension are looked for in the archive's own
  // name, letter case not counting; the directories do not count.
  const struct {
    const char* packet;  // below the sandbox
    const char* database_ext;
    bool imported;
  } kCases[] = {
      {"down/DEMO.QWK", ".TWY", true},
      {"down/demo.rep", ".TWY", false},
      {"down/DEMO.REP", ".TWY", false},
      {"down/DEMO.TWY", ".TWY", false},
      {"down/demo.twy", ".TWY", false},
      {"MAIL.REP/DEMO.QWK", ".TWY", true},
      {"BBS.REPO/DEMO.QWK", ".TWY", true},
      {"old.TWY/DEMO.QWK", ".TWY", true},
      {"down/DEMO.QWK", "", false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.packet) + " with DatabaseExt \"" + c.database_ext + "\"");
    Sandbox box;
    ArcConfig config = DefaultArcConfig();
    config.DatabaseExt = c.database_ext;
    box.WriteConfig(config);
    const std::string packet_path = box.root() + c.packet;
    const std::string packet_dir = packet_path.substr(0, packet_path.rfind('/') + 1);
    std::filesystem::create_directories(packet_dir);
    box.WriteSettings(kBbs, QuietSettings("03-05-2026"));
    std::filesystem::rename(box.down() + "DEMO.SET", packet_dir + "DEMO.SET");
    const PacketBuilder builder = DayPacket("03-05-2026", "D1");
    box.MakeZipPacket(builder, packet_path);

    const RunResult run = box.Run({packet_path, box.work()});
    ASSERT_EQ(run.exit_code, 0) << Describe(run);
    if (c.imported) {
      EXPECT_EQ(TextLines(box.work() + "CONTROL.DAT")[12], "O_REPLIES");
      EXPECT_TRUE(Exists(packet_dir + "DEMO" + c.database_ext));
    } else {
      // Unpacked and nothing else: the packet's own files, untouched.
      EXPECT_EQ(ListDir(box.work()), FileNames(builder));
      EXPECT_EQ(ReadFile(box.work() + "CONTROL.DAT"), builder.ControlDat());
      Names expected = {"DEMO.SET", packet_path.substr(packet_dir.size())};
      std::sort(expected.begin(), expected.end());
      EXPECT_EQ(ListDir(packet_dir), expected);
    }
  }
}

TEST(ArchiveKindE2eTest, ArjPacketIsImported) {
  Sandbox box;
  box.WriteSettings(kBbs, QuietSettings("03-05-2026"));
  const std::string packet =
      box.MakeArjPacket(DayPacket("03-05-2026", "D1"), box.down() + "DEMO.QWK");
  const RunResult run = box.Run({packet, box.work()});
  ASSERT_EQ(run.exit_code, 0) << Describe(run);
  EXPECT_EQ(IndexedMessages(box.work(), "001.NDX"),
            (Names{"D1 for you/SOMEONE/JOHN SMITH/03-05-26", "D1 news/SOMEONE/ALL/03-05-26"}));
  EXPECT_TRUE(Holds(ZipNames(box.down() + "DEMO.TWY"), "MESSAGES.DAT"));
}

TEST(ArchiveKindE2eTest, UnrecognisedArchiveChangesNothing) {
  Sandbox box;
  StoreDayOne(box);
  WriteFile(box.down() + "DEMO.QWK", "This is no archive at all.\r\n");
  const Snapshot before = TakeSnapshot(box.down());

  const RunResult run = box.Run({box.down() + "DEMO.QWK", box.work()});
  EXPECT_EQ(run.exit_code, 255) << Describe(run);
  EXPECT_NE(run.err.find("tarnway: unpacking the packet"), std::string::npos) << run.err;
  EXPECT_EQ(TakeSnapshot(box.down()), before);
  EXPECT_EQ(ListDir(box.work()), Names{});
}

TEST(DummyFileE2eTest, MarkedPacketIsShownWithoutImport) {
  Sandbox box;
  StoreDayOne(box);
  std::filesystem::remove(box.down() + "DEMO.SET");
  PacketBuilder builder = DayPacket("03-07-2026", "D3");
  builder.File("PACKED", "x");
  box.MakeZipPacket(builder, box.down() + "DEMO.QWK");
  const Snapshot before = TakeSnapshot(box.down());

  const RunResult run = box.Run({box.down() + "DEMO.QWK", box.work()}, "2026-03-07 12:00:00");
  ASSERT_EQ(run.exit_code, 0) << Describe(run);
  // The reader sees the packet as it is; CONTROL.DAT is not rewritten, no
  // settings file is made, the database archive and the packet stay.
  EXPECT_EQ(ListDir(box.work()), FileNames(builder));
  EXPECT_EQ(ReadFile(box.work() + "CONTROL.DAT"), builder.ControlDat());
  EXPECT_EQ(TakeSnapshot(box.down()), before);
}

TEST(ImportQuestionE2eTest, DeclinedImportLeavesDatabaseAndPacketAlone) {
  const struct {
    const char* what;
    bool first_packet;  // no database and no settings file yet
    bool pty;
    std::vector<Answer> answers;
  } kCases[] = {
      {"answered N on a terminal, after a key that is no answer", false, true,
       {{"Import Messages? (Y/N)", "xN"}}},
      {"end of input on a pipe", false, false, {}},
      {"first packet of a BBS: the new settings file asks", true, true,
       {{"Import Messages? (Y/N)", "n"}}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    Sandbox box;
    if (!c.first_packet) {
      StoreDayOne(box);
      BbsSettings settings = QuietSettings("03-05-2026");
      settings.PromptImport = 'Y';
      box.WriteSettings(kBbs, settings);
    }
    const PacketBuilder builder = DayPacket("03-07-2026", "D3");
    const std::string packet = box.MakeZipPacket(builder, box.down() + "DEMO.QWK");
    const Snapshot before = TakeSnapshot(box.down());

    RunOptions options;
    options.args = {packet, box.work()};
    options.date = "2026-03-07 12:00:00";
    options.pty = c.pty;
    options.answers = c.answers;
    const RunResult run = box.Run(options);
    ASSERT_EQ(run.exit_code, 0) << Describe(run);
    EXPECT_TRUE(run.answered) << Describe(run);
    EXPECT_EQ(Count(run.console, "Import Messages? (Y/N)"), 1) << run.console;
    EXPECT_EQ(Count(run.console, "Updating Message Base"), 0) << run.console;

    // The packet's files, CONTROL.DAT already listing O_REPLIES.
    EXPECT_EQ(ListDir(box.work()), FileNames(builder));
    EXPECT_EQ(ReadFile(box.work() + "MESSAGES.DAT"), builder.MessagesDat());
    EXPECT_EQ(TextLines(box.work() + "CONTROL.DAT")[12], "O_REPLIES");
    if (c.first_packet) {
      // Only the settings file is new, with the defaults and today's date.
      Snapshot after = TakeSnapshot(box.down());
      ASSERT_EQ(after.count("DEMO.SET"), 1u);
      EXPECT_EQ(TextLines(box.down() + "DEMO.SET")[13], "03-07-2026");
      after.erase("DEMO.SET");
      EXPECT_EQ(after, before);
    } else {
      EXPECT_EQ(TakeSnapshot(box.down()), before);
    }
  }
}

TEST(RepackE2eTest, RepackRunsWhenDueAndWanted) {
  // The stored base holds the day-1 messages of 03-05-2026, which are 7 days
  // old on 03-12-2026: a repack with 7 purge days drops them.
  const Names kRepacked = {"D12 for you/SOMEONE/JOHN SMITH/03-12-26",
                           "D12 news/SOMEONE/ALL/03-12-26"};
  const Names kNotRepacked = {"D12 for you/SOMEONE/JOHN SMITH/03-12-26",
                              "D12 news/SOMEONE/ALL/03-12-26",
                              "D1 for you/SOMEONE/JOHN SMITH/03-05-26",
                              "D1 news/SOMEONE/ALL/03-05-26"};
  // MESSAGES.DAT from block 2: a repack writes only the messages it keeps,
  // conference by conference; without one the day-12 messages stand behind
  // those of day 1.
  const Names kRepackedBlocks = {"D12 for you", "D12 news", "D12 by you"};
  const Names kNotRepackedBlocks = {"D1 news",  "D1 for you",  "D1 by you",
                                    "D12 news", "D12 for you", "D12 by you"};
  const struct {
    const char* what;
    const char* last_repack;
    int interval;
    char prompt_import;
    char prompt_repack;
    std::vector<Answer> answers;
    bool repacked;
  } kCases[] = {
      {"due on the day the interval is reached", "03-05-2026", 7, 'N', 'N', {}, true},
      {"not due the day before", "03-06-2026", 7, 'N', 'N', {}, false},
      {"interval 0 is due on every run", "03-12-2026", 0, 'N', 'N', {}, true},
      {"asked and answered y", "03-05-2026", 7, 'N', 'Y',
       {{"Repack Message Base? (Y/N)", "y"}}, true},
      {"asked and answered n", "03-05-2026", 7, 'N', 'Y',
       {{"Repack Message Base? (Y/N)", "n"}}, false},
      {"neither Y nor N: the import's Y counts", "03-05-2026", 7, 'Y', 'X',
       {{"Import Messages? (Y/N)", "Y"}}, true},
      {"neither Y nor N, no question asked", "03-05-2026", 7, 'N', 'X', {}, false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    Sandbox box;
    StoreDayOne(box);
    BbsSettings settings = QuietSettings(c.last_repack, c.interval);
    settings.PromptImport = c.prompt_import;
    settings.PromptRepack = c.prompt_repack;
    box.WriteSettings(kBbs, settings);
    const std::string settings_before = ReadFile(box.down() + "DEMO.SET");
    const std::string packet =
        box.MakeZipPacket(DayPacket("03-12-2026", "D12"), box.down() + "DEMO.QWK");

    RunOptions options;
    options.args = {packet, box.work()};
    options.date = "2026-03-12 12:00:00";
    options.pty = !c.answers.empty();
    options.answers = c.answers;
    const RunResult run = box.Run(options);
    ASSERT_EQ(run.exit_code, 0) << Describe(run);
    EXPECT_TRUE(run.answered) << Describe(run);
    EXPECT_EQ(Count(run.console, "Repack Message Base? (Y/N)"), c.prompt_repack == 'Y' ? 1 : 0)
        << run.console;

    const std::string messages = ReadFile(box.work() + "MESSAGES.DAT");
    // Block 1 is the notice whether the base was repacked or not.
    EXPECT_TRUE(StartsWithNotice(messages));
    EXPECT_EQ(StoredSubjects(box.work(), 2), c.repacked ? kRepackedBlocks : kNotRepackedBlocks);
    EXPECT_EQ(IndexedMessages(box.work(), "001.NDX"), c.repacked ? kRepacked : kNotRepacked);
    if (c.repacked) {
      EXPECT_EQ(LastRepackDate(box), "03-12-2026");
    } else {
      EXPECT_EQ(ReadFile(box.down() + "DEMO.SET"), settings_before);
    }
    // The stored database is what the reader sees.
    Unzip(box.down() + "DEMO.TWY", box.root() + "stored/");
    EXPECT_EQ(ReadFile(box.root() + "stored/MESSAGES.DAT"), messages);
  }
}

TEST(DisposalE2eTest, DeletePacketDecidesWhatBecomesOfThePacket) {
  const struct {
    char delete_packet;
    std::string answer;  // to "Delete PACKET ? (Y/N)"; "" when not asked
    bool erased;
  } kCases[] = {
      {'Y', "", true},
      {'P', "y", true},
      {'P', "n", false},
      {'N', "", false},
      {'y', "", false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string("DeletePacket ") + c.delete_packet + " answered \"" + c.answer +
                 "\"");
    Sandbox box;
    BbsSettings settings = QuietSettings("03-05-2026");
    settings.DeletePacket = c.delete_packet;
    box.WriteSettings(kBbs, settings);
    const PacketBuilder builder = DayPacket("03-05-2026", "D1");
    const std::string packet = box.MakeZipPacket(builder, box.down() + "DEMO.QWK");
    const std::string question = "Delete " + packet + " ? (Y/N)";

    RunOptions options;
    options.args = {packet, box.work()};
    options.pty = !c.answer.empty();
    if (!c.answer.empty()) options.answers = {{question, c.answer}};
    const RunResult run = box.Run(options);
    ASSERT_EQ(run.exit_code, 0) << Describe(run);
    EXPECT_TRUE(run.answered) << Describe(run);
    EXPECT_EQ(Count(run.console, question), c.answer.empty() ? 0 : 1) << run.console;
    EXPECT_EQ(Count(run.console, "(Y/N)"), c.answer.empty() ? 0 : 1) << run.console;
    EXPECT_TRUE(Exists(box.down() + "DEMO.TWY"));
    EXPECT_FALSE(Exists(box.work() + "PACKED"));
    if (c.erased) {
      EXPECT_FALSE(Exists(packet));
      continue;
    }
    // Kept and marked: the packet holds the dummy file besides its own.
    Names marked = FileNames(builder);
    marked.push_back("PACKED");
    std::sort(marked.begin(), marked.end());
    EXPECT_EQ(ZipNames(packet), marked);

    // Handed over again, it is shown as it is and the database stays.
    box.ClearWork();
    const Snapshot before = TakeSnapshot(box.down());
    const RunResult again = box.Run({packet, box.work()});
    EXPECT_EQ(again.exit_code, 0) << Describe(again);
    EXPECT_EQ(ListDir(box.work()), marked);
    EXPECT_EQ(TakeSnapshot(box.down()), before);
  }
}

TEST(DisposalE2eTest, DeletingThePacketKeepsAnotherWhoseNameDiffersOnlyInCase) {
  const struct {
    const char* what;
    char delete_packet;
    std::vector<Answer> answers;
  } kCases[] = {
      {"deleted as the settings say", 'Y', {}},
      {"deleted as the user answers", 'P', {{"? (Y/N)", "Y"}}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    Sandbox box;
    BbsSettings settings = QuietSettings("03-05-2026");
    settings.DeletePacket = c.delete_packet;
    box.WriteSettings(kBbs, settings);
    // Two packets side by side, as a Unix download can leave them.
    const std::string other =
        box.MakeZipPacket(DayPacket("03-04-2026", "D0"), box.down() + "demo.qwk");
    const std::string other_bytes = ReadFile(other);
    const std::string packet =
        box.MakeZipPacket(DayPacket("03-05-2026", "D1"), box.down() + "DEMO.QWK");

    RunOptions options;
    options.args = {packet, box.work()};
    options.pty = !c.answers.empty();
    options.answers = c.answers;
    const RunResult run = box.Run(options);
    ASSERT_EQ(run.exit_code, 0) << Describe(run);
    EXPECT_TRUE(run.answered) << Describe(run);
    const Names left = ListDir(box.down());
    EXPECT_FALSE(Holds(left, "DEMO.QWK"));
    EXPECT_TRUE(Holds(left, "demo.qwk"));
    EXPECT_TRUE(Holds(left, "DEMO.TWY"));
    EXPECT_EQ(ReadFile(other), other_bytes);
    EXPECT_EQ(run.err.find("deleting the packet"), std::string::npos) << run.err;
  }
}

// A packet that cannot be marked or deleted is imported, says so, and is
// not imported again when it is opened again: the base lists it.
TEST(DisposalE2eTest, APacketThatCannotBeMarkedOrDeletedIsImportedOnce) {
  const std::string again =
      "its messages are in the message base, and a later run does not import them again";
  const struct {
    const char* what;
    char delete_packet;
    bool read_only;
    std::string default_packer;
    std::string line;  // on standard error; "@" stands for the packet
  } kCases[] = {
      {"read-only, kept", 'N', true, "zip -jq %1 %2PACKED",
       "tarnway: the packet @ is read-only, so it is not marked as imported; " + again},
      {"read-only, to be deleted", 'Y', true, "zip -jq %1 %2PACKED",
       "tarnway: deleting the packet @ failed: access denied; " + again},
      {"the packer fails", 'N', false, "false %1",
       "tarnway: marking the packet @ as imported failed: the packer that marks packets "
       "/usr/bin/false failed with exit code 1; " + again},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    Sandbox box;
    ArcConfig config = DefaultArcConfig();
    config.DefaultPacker = c.default_packer;
    box.WriteConfig(config);
    BbsSettings settings = QuietSettings("03-05-2026");
    settings.DeletePacket = c.delete_packet;
    box.WriteSettings(kBbs, settings);
    const std::string packet =
        box.MakeZipPacket(DayPacket("03-05-2026", "D1"), box.down() + "DEMO.QWK");
    if (c.read_only) {
      ASSERT_EQ(chmod(packet.c_str(), 0444), 0);
    }
    const std::string bytes = ReadFile(packet);

    const RunResult run = box.Run({packet, box.work()});
    ASSERT_EQ(run.exit_code, 0) << Describe(run);
    EXPECT_TRUE(Exists(box.down() + "DEMO.TWY"));
    EXPECT_EQ(ReadFile(packet), bytes);
    std::string line = c.line;
    line.replace(line.find('@'), 1, packet);
    EXPECT_NE(run.err.find(line), std::string::npos) << run.err;

    // Opened again: the stored base is shown as it is, and stays.
    const std::string stored = ReadFile(box.down() + "DEMO.TWY");
    const Names shown = ListDir(box.work());
    box.ClearWork();
    const RunResult second = box.Run({packet, box.work()});
    ASSERT_EQ(second.exit_code, 0) << Describe(second);
    EXPECT_NE(second.err.find("are already in the message base"), std::string::npos)
        << second.err;
    EXPECT_EQ(ReadFile(box.down() + "DEMO.TWY"), stored);
    EXPECT_EQ(ListDir(box.work()), shown);
  }
}

// A packet that stays, opened again: marked, it is shown as it is; an ARJ
// packet the zip packer cannot mark, or one whose run was killed after the
// new base was stored and before the packet was marked (its bytes put back
// as that kill leaves them), is found in the base and not imported again.
// Either way the stored base holds its messages once.
TEST(DisposalE2eTest, APacketOpenedTwiceIsInTheBaseOnce) {
  const struct {
    const char* what;
    bool arj;
    bool killed_after_the_rename;
    const char* second_err;  // a text the second run writes on standard error; "" for none
  } kCases[] = {
      {"kept and marked", false, false, ""},
      {"kept, an ARJ packet that cannot be marked", true, false,
       "are already in the message base"},
      {"killed after the rename", false, true, "are already in the message base"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    Sandbox box;
    box.WriteConfig(DefaultArcConfig());
    box.WriteSettings(kBbs, QuietSettings("03-05-2026"));
    const std::string packet =
        c.arj ? box.MakeArjPacket(DayPacket("03-05-2026", "D1"), box.down() + "DEMO.QWK")
              : box.MakeZipPacket(DayPacket("03-05-2026", "D1"), box.down() + "DEMO.QWK");
    const std::string bytes = ReadFile(packet);

    const RunResult first = box.Run({packet, box.work()});
    ASSERT_EQ(first.exit_code, 0) << Describe(first);
    const std::string stored = ReadFile(box.down() + "DEMO.TWY");
    const std::string messages = ReadFile(box.work() + "MESSAGES.DAT");
    ASSERT_FALSE(messages.empty());
    if (c.arj) {
      // zip is not even tried: the run says once and plainly why the packet
      // stays as it is.
      EXPECT_EQ(first.err, "tarnway: the packet " + packet +
                               " is kept unmarked: it is an ARJ archive, which the zip packer "
                               "cannot mark; its messages are in the message base, and a later "
                               "run does not import them again\n");
    }
    if (c.killed_after_the_rename) WriteFile(packet, bytes);
    EXPECT_EQ(ReadFile(packet) == bytes, c.arj || c.killed_after_the_rename);

    box.ClearWork();
    const RunResult second = box.Run({packet, box.work()});
    ASSERT_EQ(second.exit_code, 0) << Describe(second);
    EXPECT_NE(second.err.find(c.second_err), std::string::npos) << second.err;
    EXPECT_EQ(ReadFile(box.down() + "DEMO.TWY"), stored);
    if (!c.arj && !c.killed_after_the_rename) continue;  // a marked packet shows itself
    // The reader sees the base, each message once, and the packet is marked
    // now where it can be.
    EXPECT_EQ(ReadFile(box.work() + "MESSAGES.DAT"), messages);
    EXPECT_EQ(ReadFile(packet) == bytes, c.arj);
  }
}

// The lines of `err` that the tool wrote (the archivers say things of
// their own), with the sandbox's directories written as {down}, {bin} and
// {cfg} (the configuration file).
std::vector<std::string> ToolLines(const Sandbox& box, const std::string& err) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < err.size()) {
    const std::size_t end = std::min(err.find('\n', at), err.size());
    std::string line = err.substr(at, end - at);
    at = end + 1;
    if (line.rfind("tarnway: ", 0) != 0) continue;
    for (const auto& [text, name] : {std::pair{box.config_path(), std::string("{cfg}")},
                                     std::pair{box.down(), std::string("{down}")},
                                     std::pair{box.bin(), std::string("{bin}")}}) {
      for (std::size_t found; (found = line.find(text)) != std::string::npos;) {
        line.replace(found, text.size(), name);
      }
    }
    lines.push_back(line);
  }
  return lines;
}

// Every failure ends the run with its status and one line that says in words
// what failed: the program as configured and the file that configures it,
// "disk full", "not a QWK packet", the lock file.
TEST(ExitCodeE2eTest, EachFailureEndsWithItsStatusAndOneLineInWords) {
  const auto quiet_packet = [](Sandbox& box) {
    return box.MakeZipPacket(DayPacket("03-05-2026", "D1"), box.down() + "DEMO.QWK");
  };
  const auto with_config = [](Sandbox& box, std::string ArcConfig::*entry, std::string line) {
    ArcConfig config = DefaultArcConfig();
    config.*entry = std::move(line);
    box.WriteConfig(config);
  };
  // Statuses -1 to -5 leave the process as 255 to 251.
  const struct {
    const char* what;
    std::function<std::string(Sandbox&)> setup;  // gives the archive argument
    std::vector<std::string> extra_env;
    int exit_code;
    std::vector<std::string> lines;  // what the tool says on standard error
  } kCases[] = {
      {"reply packet unpacked",
       [](Sandbox& box) {
         return box.MakeZip({{"DEMO.MSG", "reply"}}, box.down() + "DEMO.REP");
       },
       {}, 0, {}},
      {"damaged reply packet: the plain unpack fails",
       [](Sandbox& box) {
         WriteFile(box.down() + "DEMO.REP", std::string("PK\x03\x04", 4) + "damaged");
         return box.down() + "DEMO.REP";
       },
       {}, 251,
       {"tarnway: unpacking {down}DEMO.REP failed: the zip unpacker /usr/bin/unzip failed with "
        "exit code 9: no zip archive there (missing or damaged)"}},
      {"a packet that is not there",
       [](Sandbox& box) { return box.down() + "DEMO.QWK"; }, {}, 2,
       {"tarnway: unpacking the packet {down}DEMO.QWK failed: the archive does not exist"}},
      {"kind not recognised",
       [](Sandbox& box) {
         WriteFile(box.down() + "DEMO.QWK", "no archive");
         return box.down() + "DEMO.QWK";
       },
       {}, 255,
       {"tarnway: unpacking the packet {down}DEMO.QWK failed: the archive is of no known kind "
        "(not zip, ARJ or LHA)"}},
      {"zip unpacker not on PATH", quiet_packet, {"PATH=/nonexistent"}, 254,
       {"tarnway: unpacking the packet {down}DEMO.QWK failed: the zip unpacker \"unzip\" "
        "(entry [3] of {cfg}) was not found on PATH"}},
      {"a misspelt unpacker",
       [&](Sandbox& box) {
         with_config(box, &ArcConfig::ZipUnpacker, "unzp -joq %1 -d %2.");
         return quiet_packet(box);
       },
       {}, 254,
       {"tarnway: unpacking the packet {down}DEMO.QWK failed: the zip unpacker \"unzp\" "
        "(entry [3] of {cfg}) was not found on PATH"}},
      {"unpacker is no program",
       [&](Sandbox& box) {
         WriteFile(box.bin() + "garbage", "\x7f\x01\x02 not a program");
         chmod((box.bin() + "garbage").c_str(), 0755);
         with_config(box, &ArcConfig::ZipUnpacker, box.bin() + "garbage %1 %2");
         return quiet_packet(box);
       },
       {}, 11,
       {"tarnway: unpacking the packet {down}DEMO.QWK failed: the zip unpacker {bin}garbage "
        "(entry [3] of {cfg}) cannot be run: it is not a program"}},
      {"unpacker ran and failed",
       [](Sandbox& box) {
         WriteFile(box.down() + "DEMO.QWK", std::string("PK\x03\x04", 4) + "damaged");
         return box.down() + "DEMO.QWK";
       },
       {}, 251,
       {"tarnway: unpacking the packet {down}DEMO.QWK failed: the zip unpacker /usr/bin/unzip "
        "failed with exit code 9: no zip archive there (missing or damaged)"}},
      {"no CONTROL.DAT in the packet",
       [](Sandbox& box) {
         const PacketBuilder builder = DayPacket("03-05-2026", "D1");
         return box.MakeZip({{"MESSAGES.DAT", builder.MessagesDat()}}, box.down() + "DEMO.QWK");
       },
       {}, 2,
       {"tarnway: importing the packet {down}DEMO.QWK failed: not a QWK packet (it holds no "
        "CONTROL.DAT)"}},
      {"the lock file cannot be made",
       [&](Sandbox& box) {
         std::filesystem::create_directory(box.down() + "DEMO.LCK");
         return quiet_packet(box);
       },
       {}, 5,
       {"tarnway: locking the message base of DEMO failed: cannot create the lock file "
        "{down}DEMO.LCK: access denied"}},
      {"database packer not found",
       [&](Sandbox& box) {
         with_config(box, &ArcConfig::DatabasePacker, "nosuchzip -j0qr %1 %2.");
         return quiet_packet(box);
       },
       {}, 255,
       {"tarnway: packing the database archive {down}DEMO.TWY failed: the database packer "
        "\"nosuchzip\" (entry [7] of {cfg}) was not found on PATH"}},
      {"adding the dummy file fails: the run is done all the same",
       [&](Sandbox& box) {
         with_config(box, &ArcConfig::DefaultPacker, "false %1");
         return quiet_packet(box);
       },
       {}, 0,
       {"tarnway: marking the packet {down}DEMO.QWK as imported failed: the packer that marks "
        "packets /usr/bin/false failed with exit code 1; its messages are in the message base, "
        "and a later run does not import them again"}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    Sandbox box;
    box.WriteSettings(kBbs, QuietSettings("03-05-2026"));
    RunOptions options;
    options.args = {c.setup(box), box.work()};
    options.extra_env = c.extra_env;
    const RunResult run = box.Run(options);
    EXPECT_EQ(run.exit_code, c.exit_code) << Describe(run);
    EXPECT_EQ(ToolLines(box, run.err), c.lines) << run.err;
  }
}

}  // namespace
}  // namespace tarnway::e2e
