// Tarnway as the unarchiver of a real reader: Debian's MultiMail, driven in
// tmux, opens a new packet through Tarnway, which asks its question on the
// reader's terminal and leaves the accumulated base for the reader to list.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "run/e2e/door_packets.h"
#include "run/e2e/fixtures.h"
#include "run/e2e/multimail.h"
#include "run/e2e/sandbox.h"

namespace tarnway::e2e {
namespace {

TEST(MultiMailE2eTest, ReaderListsTheAccumulatedAreasThroughTarnway) {
  if (!MultiMail::Available()) {
    GTEST_SKIP() << "tmux and MultiMail (Debian packages tmux, multimail) are needed";
  }
  Sandbox box;
  MultiMail mm(box);

  // Day 1 came in earlier; the settings ask before importing.
  BbsSettings settings = QuietSettings("03-05-2026");
  box.WriteSettings(kBbs, settings);
  std::string packet = box.MakeZipPacket(DayPacket("03-05-2026", "D1"), box.down() + "DEMO.QWK");
  const RunResult day1 = box.Run({packet, box.work()});
  ASSERT_EQ(day1.exit_code, 0) << Describe(day1);
  box.ClearWork();
  settings.PromptImport = 'Y';
  box.WriteSettings(kBbs, settings);
  packet = box.MakeZipPacket(DayPacket("03-07-2026", "D3"), box.down() + "DEMO.QWK");

  // MultiMail leaves its screen and runs Tarnway on the terminal, which asks
  // its question there.
  ASSERT_TRUE(mm.Open(packet, "2026-03-07 12:00:00", {{"Import Messages? (Y/N)", "y"}}))
      << mm.Screen();
  // O_REPLIES is an area, and it and the user's letters and both
  // conferences hold both days: the reader took the indexes.
  EXPECT_EQ(AreaTexts(mm.Areas()),
            (std::vector<std::string>{"REPLY Letters written by you . .",
                                      "PERS Letters addressed to you 2 2",
                                      "5000 O_REPLIES 2 2", "1 General 4 4", "2 Chat 2 2"}));
  ASSERT_TRUE(mm.ReadLetters("General", 1)) << mm.Screen();
  EXPECT_EQ(AreaText(mm.Areas()[3]), "1 General 4 3");
  ASSERT_TRUE(mm.Quit()) << mm.Screen();

  // The import was stored beside the packet, and the packet marked.
  Unzip(box.down() + "DEMO.TWY", box.root() + "stored/");
  EXPECT_EQ(IndexedMessages(box.root() + "stored/", "5000.NDX"),
            (std::vector<std::string>{"D3 by you/JOHN SMITH/ALL/03-07-26",
                                      "D1 by you/JOHN SMITH/ALL/03-05-26"}));
  // The reader, leaving, had Tarnway as its compress command store its read
  // marks in the base; the packet it opened is marked and holds none.
  const std::vector<std::string> names = ZipNames(packet);
  EXPECT_NE(std::find(names.begin(), names.end(), "PACKED"), names.end());
  EXPECT_EQ(std::find(names.begin(), names.end(), "DEMO.RED"), names.end());
  const std::vector<std::string> stored = ZipNames(box.down() + "DEMO.TWY");
  EXPECT_NE(std::find(stored.begin(), stored.end(), "demo.red"), stored.end());
}

// A PCBoard packet dates CONTROL.DAT with a two-digit year; the stamp once
// cut it into headers no age could be read from, and the next repack day
// emptied the base. Over a repack day, the reader shows both days.
TEST(MultiMailE2eTest, APcboardPacketsMessagesAreShownAfterARepackDay) {
  if (!MultiMail::Available()) {
    GTEST_SKIP() << "tmux and MultiMail (Debian packages tmux, multimail) are needed";
  }
  Sandbox box;
  MultiMail mm(box);
  box.WriteSettings("PCB", QuietSettings("04-05-2024", 7));

  std::string packet = box.MakeZipPacket(PcboardPacket("04-08-2024", "P1"), box.down() + "PCB.QWK");
  ASSERT_TRUE(mm.Open(packet, "2024-04-08 12:00:00")) << mm.Screen();
  EXPECT_EQ(AreaTexts(mm.Areas()),
            (std::vector<std::string>{"REPLY Letters written by you . .",
                                      "PERS Letters addressed to you 1 1", "5000 O_REPLIES 1 1",
                                      "0 Main Board 2 2", "1 General 2 2"}));
  ASSERT_TRUE(mm.Quit()) << mm.Screen();

  // 04-12-2024: the repack is due; the letters of 04-08 are four days old.
  packet = box.MakeZipPacket(PcboardPacket("04-12-2024", "P2"), box.down() + "PCB.QWK");
  ASSERT_TRUE(mm.Open(packet, "2024-04-12 12:00:00")) << mm.Screen();
  EXPECT_EQ(AreaTexts(mm.Areas()),
            (std::vector<std::string>{"REPLY Letters written by you . .",
                                      "PERS Letters addressed to you 2 2", "5000 O_REPLIES 2 2",
                                      "0 Main Board 4 4", "1 General 4 4"}));
  ASSERT_TRUE(mm.Quit()) << mm.Screen();
  EXPECT_EQ(TextLines(box.down() + "PCB.SET")[13], "04-12-2024") << "repacked";
  // The stored base, opened on its own, shows the same.
  ASSERT_TRUE(mm.Open(box.down() + "PCB.TWY", "2024-04-12 13:00:00")) << mm.Screen();
  EXPECT_EQ(AreaTexts(mm.Areas()).back(), "1 General 4 4");
  ASSERT_TRUE(mm.Quit()) << mm.Screen();
}

}  // namespace
}  // namespace tarnway::e2e
