#include "msgbase/conference_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/testing/fault_sweep.h"
#include "platform/testing/recording_file_system.h"
#include "platform/testing/test_env.h"

namespace tarnway {
namespace {

const std::string kWork = "work/";

using Pairs = std::vector<ListedConference>;

// CONTROL.DAT as the import leaves it: ten header lines, line 11, the pairs
// (O_REPLIES first) and the welcome, news and goodbye lines.
std::string ControlDat(const Pairs& pairs, const std::string& line_end = "\r\n") {
  std::string text;
  for (int i = 1; i <= 10; ++i) text += "Header " + std::to_string(i) + line_end;
  text += std::to_string(static_cast<int>(pairs.size()) - 1) + line_end;
  for (const ListedConference& c : pairs) text += c.number + line_end + c.name + line_end;
  return text + "WELCOME" + line_end + "NEWS" + line_end + "GOODBYE" + line_end;
}

class ConferenceListTest : public ::testing::Test {
 protected:
  ConferenceListTest() { t_.fs.AddDirectory(kWork); }

  void Indexes(const std::vector<std::string>& names) {
    for (const std::string& name : names) t_.fs.WriteFile(kWork + name, std::string(5, '\0'));
  }
  std::string Control() const { return t_.fs.ReadFile(kWork + "CONTROL.DAT"); }

  TestEnv t_;
};

TEST_F(ConferenceListTest, ReadsThePairsLine11Claims) {
  const Pairs pairs = {{"5000", "O_REPLIES"}, {"1", "General"}, {"2", "Chat"}};
  t_.fs.WriteFile(kWork + "CONTROL.DAT", ControlDat(pairs, "\n"));
  // The pair already in the list has to be gone afterwards: the reader replaces the list and does
  // not append.
  Pairs read = {{"x", "y"}};
  ASSERT_EQ(ReadConferenceList(t_.env, kWork + "CONTROL.DAT", &read), kOk);
  EXPECT_EQ(read, pairs);

  // A control file that ends inside its list gives the pairs it has.
  const std::string whole = ControlDat(pairs);
  t_.fs.WriteFile(kWork + "CONTROL.DAT", whole.substr(0, whole.find("Chat")));
  ASSERT_EQ(ReadConferenceList(t_.env, kWork + "CONTROL.DAT", &read), kOk);
  EXPECT_EQ(read, (Pairs{{"5000", "O_REPLIES"}, {"1", "General"}, {"2", ""}}));

  // A base without a control file lists nothing.
  ASSERT_EQ(ReadConferenceList(t_.env, kWork + "NONE.DAT", &read), kOk);
  EXPECT_TRUE(read.empty());
}

TEST_F(ConferenceListTest, ListsEveryIndexedConferenceThePacketLacks) {
  const struct {
    const char* what;
    std::vector<std::string> indexes;
    Pairs listed;   // CONTROL.DAT of the packet
    Pairs stored;   // the stored base's
    Pairs expected; // CONTROL.DAT afterwards
  } cases[] = {
      {"a dropped conference keeps its stored number and name, after the packet's own",
       {"001.NDX", "007.NDX", "PERSONAL.NDX", "5000.NDX"},
       {{"5000", "O_REPLIES"}, {"1", "General (new name)"}},
       {{"5000", "O_REPLIES"}, {"7", "Dropped"}, {"1", "General"}},
       {{"5000", "O_REPLIES"}, {"1", "General (new name)"}, {"7", "Dropped"}}},
      {"several, in the stored list's order; numbers compare by value",
       {"3.NDX", "010.NDX", "0002.NDX", "1.NDX"},
       {{"5000", "O_REPLIES"}, {"001", "General"}},
       {{"5000", "O_REPLIES"}, {"010", "Ten"}, {"1", "General"}, {"3", "Three"}, {"2", "Two"}},
       {{"5000", "O_REPLIES"}, {"001", "General"}, {"010", "Ten"}, {"3", "Three"},
        {"2", "Two"}}},
      {"a conference the stored list lacks too is listed under its number",
       {"009.NDX", "004.NDX", "001.NDX"},
       {{"5000", "O_REPLIES"}, {"1", "General"}},
       {{"5000", "O_REPLIES"}, {"4", "Four"}},
       {{"5000", "O_REPLIES"}, {"1", "General"}, {"4", "Four"}, {"9", "Conference 9"}}},
      {"an index whose name is no conference number is no conference",
       {"PERSONAL.NDX", "TEMP.NDX", "1A.NDX", "123456.NDX", "001.NDX"},
       {{"5000", "O_REPLIES"}, {"1", "General"}},
       {},
       {{"5000", "O_REPLIES"}, {"1", "General"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Indexes left from the case before would be listed too, so each case starts with an empty
    // file system.
    t_.fs = MemoryFileSystem();
    t_.fs.AddDirectory(kWork);
    Indexes(c.indexes);
    t_.fs.WriteFile(kWork + "CONTROL.DAT", ControlDat(c.listed));
    ASSERT_EQ(ListIndexedConferences(t_.env, kWork, c.stored, "5000"), kOk);
    EXPECT_EQ(Control(), ControlDat(c.expected));
    EXPECT_FALSE(t_.fs.Exists(kWork + "CONTROL.TMP"));
  }
}

TEST_F(ConferenceListTest, TheOldRepliesPairTakesTheNumberOfTheRun) {
  // O_REPLIES is 5001 in this run: the BBS has a conference 5000.
  Indexes({"001.NDX", "5000.NDX", "5001.NDX"});
  t_.fs.WriteFile(kWork + "CONTROL.DAT",
                  ControlDat({{"5000", "O_REPLIES"}, {"1", "General"}, {"5000", "Fives"}}));
  ASSERT_EQ(ListIndexedConferences(t_.env, kWork, {{"5001", "O_REPLIES"}}, "5001"), kOk);
  EXPECT_EQ(Control(), ControlDat({{"5001", "O_REPLIES"}, {"1", "General"}, {"5000", "Fives"}}));

  // A stored base that listed 5000 twice: the dropped conference comes back
  // under its own name, never as a second O_REPLIES.
  Indexes({"001.NDX", "5000.NDX", "5001.NDX"});
  t_.fs.WriteFile(kWork + "CONTROL.DAT", ControlDat({{"5001", "O_REPLIES"}, {"1", "General"}}));
  // Looking up 5000 by number alone would find the stored O_REPLIES pair first; it has to be
  // passed over to reach Fives.
  ASSERT_EQ(ListIndexedConferences(t_.env, kWork, {{"5000", "O_REPLIES"}, {"5000", "Fives"}},
                                   "5001"),
            kOk);
  EXPECT_EQ(Control(), ControlDat({{"5001", "O_REPLIES"}, {"1", "General"}, {"5000", "Fives"}}));
}

TEST_F(ConferenceListTest, LeavesAControlFileThatListsEveryIndexAlone) {
  // Not even rewritten: its line ends and its lines past the third stay.
  Indexes({"001.NDX", "PERSONAL.NDX", "5000.NDX"});
  const std::string unix_control =
      ControlDat({{"5000", "O_REPLIES"}, {"1", "General"}}, "\n") + "EXTRA LINE\n";
  t_.fs.WriteFile(kWork + "CONTROL.DAT", unix_control);
  // Stored conference 7 has no index in the work directory, so it gives no reason to write.
  ASSERT_EQ(ListIndexedConferences(t_.env, kWork, {{"7", "Dropped"}}, "5000"), kOk);
  EXPECT_EQ(Control(), unix_control);
}

TEST_F(ConferenceListTest, KeepsTheLinesAfterTheList) {
  Indexes({"002.NDX"});
  const std::string control = ControlDat({{"5000", "O_REPLIES"}}) + "EXTRA 1\r\nEXTRA 2\r\n";
  t_.fs.WriteFile(kWork + "CONTROL.DAT", control);
  ASSERT_EQ(ListIndexedConferences(t_.env, kWork, {{"2", "Chat"}}, "5000"), kOk);
  // The new pair has to stand before WELCOME: with it at the end of the file, WELCOME and NEWS
  // would be read as the second pair.
  EXPECT_EQ(Control(), ControlDat({{"5000", "O_REPLIES"}, {"2", "Chat"}}) +
                           "EXTRA 1\r\nEXTRA 2\r\n");
}

TEST_F(ConferenceListTest, AFailedWriteLeavesTheControlFileAsItWas) {
  Indexes({"002.NDX"});
  const std::string control = ControlDat({{"5000", "O_REPLIES"}});
  t_.fs.WriteFile(kWork + "CONTROL.DAT", control);
  t_.fs.FailWritesAfter(0);
  EXPECT_EQ(ListIndexedConferences(t_.env, kWork, {{"2", "Chat"}}, "5000"), kDiskWriteError);
  EXPECT_EQ(Control(), control);
  EXPECT_FALSE(t_.fs.Exists(kWork + "CONTROL.TMP"));

  // No control file at all: its open fails, and nothing is made.
  t_.fs.FailWritesAfter(-1);
  ASSERT_EQ(t_.fs.Remove(kWork + "CONTROL.DAT"), kOk);
  // Here a missing file is an error, while ReadConferenceList takes it for an empty list.
  EXPECT_EQ(ListIndexedConferences(t_.env, kWork, {}, "5000"), kFileNotFound);
  EXPECT_EQ(t_.fs.List(kWork), (std::vector<std::string>{"002.NDX"}));
}

TEST_F(ConferenceListTest, AFailedReadIsReportedAndChangesNothing) {
  Indexes({"002.NDX"});
  const std::string control = ControlDat({{"5000", "O_REPLIES"}});
  t_.fs.WriteFile(kWork + "CONTROL.DAT", control);
  RecordingFileSystem probe(t_.fs);
  probe.fail_reads = true;
  // The calls go through the failing probe, the checks below through t_.fs itself, which still
  // reads.
  Env env{probe, t_.clock, t_.console, t_.runner, t_.environment};

  Pairs read;
  EXPECT_EQ(ReadConferenceList(env, kWork + "CONTROL.DAT", &read), kDiskReadError);
  EXPECT_TRUE(read.empty());
  EXPECT_EQ(ListIndexedConferences(env, kWork, {{"2", "Chat"}}, "5000"), kDiskReadError);
  EXPECT_EQ(Control(), control);
  EXPECT_EQ(t_.fs.List(kWork), (std::vector<std::string>{"002.NDX", "CONTROL.DAT"}));
}

TEST_F(ConferenceListTest, EveryFailedCallLeavesTheOldControlFileOrTheNewOne) {
  const std::string before = ControlDat({{"5000", "O_REPLIES"}, {"1", "General"}});
  const std::string after = ControlDat({{"5000", "O_REPLIES"}, {"1", "General"}, {"2", "Chat"}});
  const auto reset = [&] {
    t_.fs = MemoryFileSystem();
    t_.fs.AddDirectory(kWork);
    Indexes({"001.NDX", "002.NDX"});
    t_.fs.WriteFile(kWork + "CONTROL.DAT", before);
  };
  int failed = 0;
  const int runs = SweepEveryCall(
      t_.fs, reset,
      [&](FileSystem& fs) {
        Env env{fs, t_.clock, t_.console, t_.runner, t_.environment};
        return ListIndexedConferences(env, kWork, {{"2", "Chat"}}, "5000");
      },
      [&](FaultyFileSystem& faulty, Status status) {
        SCOPED_TRACE(faulty.struck_at());
        if (status == kOk) {
          EXPECT_EQ(Control(), after);
        } else {
          ++failed;
          // An error has to mean that the old text is still there: the caller may not be told of a
          // failure after the new file took its place.
          EXPECT_EQ(Control(), before);
        }
        EXPECT_FALSE(t_.fs.Exists(kWork + "CONTROL.TMP"));
      });
  // A sweep that ran nothing, or in which no call failed, would pass without these two bounds.
  EXPECT_GT(runs, 5);
  EXPECT_GT(failed, 0);
}

}  // namespace
}  // namespace tarnway
