// Whole runs of the binary on packets as real doors send them, packed by the
// real zip and unpacked by the real unzip: lower-case names and no conference
// indexes, and a packet member that unzip restores without write permission.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "run/e2e/fixtures.h"
#include "run/e2e/sandbox.h"

namespace tarnway::e2e {
namespace {

using Lines = std::vector<std::string>;

// A packet of the day `date` (MM-DD-YYYY) as a Unix door writes it: every
// name in lower case, no conference index and no personal index.
PacketBuilder LowerCasePacketWithoutIndexes(const std::string& date, const std::string& tag) {
  PacketBuilder p = DayPacket(date, tag);
  p.LowerCaseNames().WithoutIndexes();
  for (ExtraFile& file : p.Files()) {
    std::string lower = file.name;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (lower != file.name) p.File(lower, file.content, file.stamp);
  }
  return p;
}

TEST(IndexlessPacketE2eTest, ALowerCasePacketWithoutIndexesIsImportedAndItsPacketDeleted) {
  Sandbox box;
  BbsSettings settings = QuietSettings("03-05-2026", 30);
  settings.DeletePacket = 'Y';
  box.WriteSettings(kBbs, settings);

  // Day 1 makes the database, day 2 is added to it.
  const struct {
    const char* date;
    const char* faked;
    const char* tag;
  } days[] = {{"03-05-2026", "2026-03-05 22:00:00", "D1"},
              {"03-06-2026", "2026-03-06 22:00:00", "D2"}};
  for (const auto& day : days) {
    SCOPED_TRACE(day.tag);
    const PacketBuilder built = LowerCasePacketWithoutIndexes(day.date, day.tag);
    for (const ExtraFile& file : built.Files()) {
      ASSERT_TRUE(std::none_of(file.name.begin(), file.name.end(), ::isupper)) << file.name;
      ASSERT_EQ(file.name.find(".ndx"), std::string::npos) << file.name;
    }
    const std::string packet = box.MakeZipPacket(built, box.down() + "DEMO.QWK");
    box.ClearWork();

    const RunResult run = box.Run({packet, box.work()}, day.faked);

    ASSERT_EQ(run.exit_code, 0) << Describe(run);
    EXPECT_FALSE(Exists(packet));
    const std::string t = day.tag;
    const std::string date = std::string(day.date).substr(0, 6) + std::string(day.date).substr(8);
    Lines general = {t + " for you/SOMEONE/JOHN SMITH/" + date, t + " news/SOMEONE/ALL/" + date};
    Lines chat = {t + " by you/JOHN SMITH/ALL/" + date};
    if (t == "D2") {
      for (const char* old : {"D1 for you/SOMEONE/JOHN SMITH/03-05-26",
                              "D1 news/SOMEONE/ALL/03-05-26"}) {
        general.push_back(old);
      }
      chat.push_back("D1 by you/JOHN SMITH/ALL/03-05-26");
    }
    EXPECT_EQ(IndexedMessages(box.work(), "001.NDX"), general);
    EXPECT_EQ(IndexedMessages(box.work(), "002.NDX"), chat);
    // Newest first: the packet's one, then what the database held.
    const Lines personal = IndexedMessages(box.work(), "PERSONAL.NDX");
    const Lines old_replies = IndexedMessages(box.work(), "5000.NDX");
    ASSERT_EQ(personal.size(), t == "D2" ? 2u : 1u);
    ASSERT_EQ(old_replies.size(), personal.size());
    EXPECT_EQ(personal[0], general[0]);
    EXPECT_EQ(old_replies[0], chat[0]);

    // The work directory holds the database once, under the tool's names,
    // and the stored archive holds the same.
    const Lines names = ListDir(box.work());
    for (const char* name : {"001.NDX", "002.NDX", "5000.NDX", "PERSONAL.NDX", "CONTROL.DAT",
                             "MESSAGES.DAT"}) {
      EXPECT_EQ(std::count(names.begin(), names.end(), name), 1) << name;
    }
    for (const std::string& name : names) {
      EXPECT_NE(name, "messages.dat");
      EXPECT_NE(name, "control.dat");
      EXPECT_EQ(name.find(".IDX"), std::string::npos) << name;
      EXPECT_EQ(name.find(".TMP"), std::string::npos) << name;
    }
    EXPECT_EQ(ZipNames(box.down() + "DEMO.TWY"), names);
    EXPECT_EQ(TextLines(box.work() + "CONTROL.DAT")[12], "O_REPLIES");
  }
}

TEST(IndexlessPacketE2eTest, APacketMemberWithoutWritePermissionKeepsThePacket) {
  // unzip gives the member the permissions it was packed with; the import
  // cannot open it as a source and the run stops before the stored database
  // is replaced and before the packet is deleted.
  const struct {
    const char* what;
    bool indexes;
    const char* read_only;
    const char* report;  // "": an index that cannot be opened is not reported
  } cases[] = {
      {"messages.dat, no indexes", false, "messages.dat", "OPEN RESOURCE ERROR 5"},
      {"messages.dat, with indexes", true, "messages.dat", "OPEN RESOURCE ERROR 5"},
      {"an index", true, "001.ndx", ""},
  };
  for (const auto& c : cases) {
    for (const bool pty : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (pty ? ", on a terminal" : ", on pipes"));
      Sandbox box;
      BbsSettings settings = QuietSettings("03-05-2026", 30);
      settings.DeletePacket = 'Y';
      box.WriteSettings(kBbs, settings);
      const std::string stored =
          box.MakeZipPacket(DayPacket("03-04-2026", "D0"), box.down() + "DEMO.TWY");
      const std::string stored_bytes = ReadFile(stored);

      PacketBuilder p = DayPacket("03-05-2026", "D1");
      p.LowerCaseNames();
      if (!c.indexes) p.WithoutIndexes();
      const std::string dir = box.MakeDir("packed");
      std::vector<std::string> argv = {"zip", "-jqX", box.down() + "DEMO.QWK"};
      for (const ExtraFile& file : p.Files()) {
        WriteFile(dir + file.name, file.content);
        argv.push_back(dir + file.name);
      }
      ASSERT_EQ(chmod((dir + c.read_only).c_str(), 0444), 0);
      ASSERT_EQ(RunProgram(argv).exit_code, 0);
      const std::string packet_bytes = ReadFile(box.down() + "DEMO.QWK");

      RunOptions options;
      options.args = {box.down() + "DEMO.QWK", box.work()};
      options.date = "2026-03-05 22:00:00";
      options.pty = pty;
      const RunResult run = box.Run(options);

      EXPECT_EQ(run.exit_code, 5) << Describe(run);
      EXPECT_NE(run.console.find(c.report), std::string::npos) << Describe(run);
      EXPECT_NE(run.err.find("importing the messages"), std::string::npos) << Describe(run);
      EXPECT_EQ(ReadFile(box.down() + "DEMO.QWK"), packet_bytes);
      EXPECT_EQ(ReadFile(stored), stored_bytes);
    }
  }
}

}  // namespace
}  // namespace tarnway::e2e
