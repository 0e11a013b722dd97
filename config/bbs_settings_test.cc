/*
 * Exercises reading and writing of a BBS settings file on an in-memory file system, with a clock
 * set to a known day. Most tests put a file in place, call ReadBbsSettings or WriteBbsSettings,
 * and then check three things: the record, the bytes of the file, and the notes or the directory
 * listing. The expected bytes are built from a table of description lines held here, apart from
 * the one the writer uses, so a changed blank in either shows up as a difference. Failures are
 * brought in by wrapping the file system in another one and passing that in a new Env, while the
 * wrapped one still shows what is really stored.
 */
#include "config/bbs_settings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/dates.h"
#include "platform/testing/faulty_file_system.h"
#include "platform/testing/recording_file_system.h"
#include "platform/testing/test_env.h"

namespace tarnway {
namespace {

// The lambdas in the failed-write test name this path without capturing it, which they can do only
// because it stands at namespace scope; with a capture they would not convert to plain function
// pointers.
const std::string kPath = "down/MYBBS.SET";

// The description lines with the lengths they must have.
const struct {
  const char* text;
  // Counted without the line end: "[7] Date of last message repack." is 32 characters, and the
  // file adds CR LF after it.
  std::size_t length;
} kDescriptions[] = {
    {"[1] Number of days to purge messages.                                  def=7", 76},
    {"[2] Number of days to purge bulletins.                                 def=7", 76},
    {"[3] Number of days to Purge news file.                                 def=2", 76},
    {"[4] File description processing? R:C (Replace/Cycle)                   def=R", 76},
    {"[5] If cycle, number of days to purge file descriptions.               def=7", 76},
    {"[6] Number of days between message base repacking.                     def=7", 76},
    {"[7] Date of last message repack.", 32},
    {"[8] Old Replies conference number.                                      def=5000", 80},
    {"[9] Maximum number of messages per conference.                          def=200", 79},
    {"[10] Extra conference settings. [Conference:Max-Msg:D-Purge:Msg-Type]", 69},
    {"[11] Date stamp new messages?   N|C:P (No/Current Date/Packet Date)     def=C", 77},
    {"[12] Date stamp new bulletins?  N:C   (No/Current Date)                 def=N", 77},
    {"[13] Date stamp news file?  N:C   (No/Current Date)                     def=N", 77},
    {"[14] Prompt on importing messages?     Y:N (Yes/NO)                     def=Y", 77},
    {"[15] Prompt on repacking message base? Y:N (Yes/No)                     def=Y", 77},
    {"[16] Prompt on deleting news file?     Y:N (Yes/No)                     def=Y", 77},
    {"[17] Prompt on deleting old bulletins? Y:N (Yes/No)                     def=Y", 77},
    {"[18] Delete QWK packet once successfully imported? Y:N:P (Yes/No/Prompt)def=P", 77},
};

// A whole settings file with the tool's description lines and these values.
std::string SettingsFile(const std::vector<std::string>& values) {
  // Each value makes two lines, so five values give a ten-line file that stops after entry [5].
  // More than 18 values would index past the end of kDescriptions.
  std::string file;
  for (std::size_t i = 0; i < values.size(); ++i) {
    file += std::string(kDescriptions[i].text) + "\r\n" + values[i] + "\r\n";
  }
  return file;
}

// Element i is entry [i + 1], so the date at index 6 is entry [7]. That date must stay the day the
// fixture's clock is set to, since DefaultBbsSettings takes it from the clock.
const std::vector<std::string> kDefaultValues = {
    "7", "7", "2", "R", "7", "7", "03-05-1994", "5000", "200",
    "",  "P", "N", "N", "Y", "Y", "Y", "Y",          "P"};

// GoogleTest builds a new fixture for each test, so files and faults left by one test do not reach
// the next.
class BbsSettingsTest : public ::testing::Test {
 protected:
  BbsSettingsTest() {
    t_.fs.AddDirectory("down/");
    // One minute before midnight is still March 5, so a default file must carry 03-05-1994.
    t_.clock.Set({1994, 3, 5, 23, 59, 0});
  }
  TestEnv t_;
};

// Needs no environment, hence TEST. It checks the table above against itself; the writer's own
// lines are compared with that table where whole files are compared.
TEST(BbsSettingsDescriptionTest, LinesHaveTheirLengths) {
  for (const auto& d : kDescriptions) EXPECT_EQ(std::string(d.text).size(), d.length) << d.text;
}

// One call takes the whole path: no file is found, the defaults are written, and the same call
// then reads them back into the record.
TEST_F(BbsSettingsTest, MissingFileIsWrittenWithDefaultsAndReadBack) {
  BbsSettings settings;
  // The new file holds 03-05-1994 in entry [7], so this text survives only if the reader stores
  // the day number and leaves the date text alone.
  settings.LastRepackDate = "untouched";
  ASSERT_EQ(ReadBbsSettings(t_.env, settings, kPath), kOk);

  EXPECT_EQ(t_.fs.ReadFile(kPath), SettingsFile(kDefaultValues));
  // The lines are first written to a temporary file in the same directory; a single name here
  // means it was renamed and not left behind.
  EXPECT_EQ(t_.fs.List("down/"), std::vector<std::string>{"MYBBS.SET"});

  EXPECT_EQ(settings.PurgeMsgDays, 7);
  EXPECT_EQ(settings.PurgeBulletinDays, 7);
  EXPECT_EQ(settings.PurgeNewsDays, 2);
  EXPECT_EQ(settings.FileDescMode, 'R');
  EXPECT_EQ(settings.PurgeFileDescDays, 7);
  EXPECT_EQ(settings.RepackIntervalDays, 7);
  EXPECT_EQ(settings.LastRepackDay, DayNumber("03-05-1994"));
  EXPECT_EQ(settings.LastRepackDate, "untouched");  // reading never sets it
  EXPECT_EQ(settings.OldRepliesConf, "5000");
  EXPECT_EQ(settings.MaxMsgsPerConf, 200);
  EXPECT_EQ(settings.ExtraConfRules, "");
  EXPECT_EQ(settings.StampNewMsgs, 'P');
  EXPECT_EQ(settings.StampBulletins, 'N');
  EXPECT_EQ(settings.StampNews, 'N');
  EXPECT_EQ(settings.PromptImport, 'Y');
  EXPECT_EQ(settings.PromptRepack, 'Y');
  EXPECT_EQ(settings.PromptDeleteNews, 'Y');
  EXPECT_EQ(settings.PromptDeleteBulletins, 'Y');
  EXPECT_EQ(settings.DeletePacket, 'P');
}

TEST_F(BbsSettingsTest, ValueLinesAreReadByPosition) {
  // Edited description lines count for nothing; only positions do.
  const std::string rules(255, 'r');
  const std::string file =
      "anything\r\n 14 \r\n\r\n-3\r\nx\r\n$10\r\nx\r\nc\r\nx\r\n7 days\r\nx\r\n"
      "0\r\nx\r\n02-01-1994\r\nx\r\n123456789\r\nx\r\n 50\r\nx\r\n" +
      rules + "tail cut off\r\nx\r\nC\r\nx\r\nC\r\nx\r\nn\r\nx\r\ny\r\nx\r\nNo\r\nx\r\n"
      "\r\nx\r\n Y\r\nx\r\nYes\r\n";
  t_.fs.WriteFile(kPath, file);
  BbsSettings settings;
  std::vector<std::string> notes;
  ASSERT_EQ(ReadBbsSettings(t_.env, settings, kPath, &notes), kOk);

  EXPECT_EQ(settings.PurgeMsgDays, 14);
  // What is no number of days takes the entry's default.
  EXPECT_EQ(settings.PurgeBulletinDays, 7);   // -3
  EXPECT_EQ(settings.PurgeNewsDays, 2);       // $10
  // A character entry is the first character of its line, with no change of case.
  EXPECT_EQ(settings.FileDescMode, 'c');
  EXPECT_EQ(settings.PurgeFileDescDays, 7);   // 7 days
  EXPECT_EQ(settings.RepackIntervalDays, 0);
  EXPECT_EQ(settings.LastRepackDay, DayNumber("02-01-1994"));
  EXPECT_EQ(settings.OldRepliesConf, "5000");  // 123456789: no 16-bit number
  EXPECT_EQ(settings.MaxMsgsPerConf, 50);
  EXPECT_EQ(settings.ExtraConfRules, rules);
  EXPECT_EQ(settings.StampNewMsgs, 'C');
  EXPECT_EQ(settings.StampBulletins, 'C');
  EXPECT_EQ(settings.StampNews, 'n');
  EXPECT_EQ(settings.PromptImport, 'y');  // not "Y": no question
  // From "No" only the first character is kept.
  EXPECT_EQ(settings.PromptRepack, 'N');
  // An empty line has no first character and gives the null character, with no default and no
  // note.
  EXPECT_EQ(settings.PromptDeleteNews, '\0');
  // The value line is " Y". Blanks are stripped for numbers but not for characters, so the blank
  // itself is stored.
  EXPECT_EQ(settings.PromptDeleteBulletins, ' ');
  EXPECT_EQ(settings.DeletePacket, 'Y');
  EXPECT_EQ(t_.fs.ReadFile(kPath), file);  // read, never rewritten
  // One note each for [2], [3], [5] and [8].
  EXPECT_EQ(notes.size(), 4u);
}

TEST_F(BbsSettingsTest, AShortFileGivesDefaultsForItsMissingNumbers) {
  // Ten lines: entries [1] to [5]. Whatever the record held before goes.
  t_.fs.WriteFile(kPath, SettingsFile({"1", "2", "3", "C", "5"}));
  BbsSettings settings = DefaultBbsSettings(t_.clock);
  // Differs both from the null character a missing line gives and from the default 'P', so the
  // check below can tell which of the three was stored.
  settings.StampNewMsgs = 'C';
  std::vector<std::string> notes;
  ASSERT_EQ(ReadBbsSettings(t_.env, settings, kPath, &notes), kOk);

  EXPECT_EQ(settings.PurgeMsgDays, 1);
  EXPECT_EQ(settings.FileDescMode, 'C');
  EXPECT_EQ(settings.PurgeFileDescDays, 5);
  EXPECT_EQ(settings.RepackIntervalDays, 7);
  // A missing line reaches the reader as an empty text, so the day is whatever DayNumber makes of
  // that, not today's.
  EXPECT_EQ(settings.LastRepackDay, DayNumber(""));
  EXPECT_EQ(settings.OldRepliesConf, "5000");
  EXPECT_EQ(settings.MaxMsgsPerConf, 200);
  EXPECT_EQ(settings.ExtraConfRules, "");
  EXPECT_EQ(settings.StampNewMsgs, '\0');
  EXPECT_EQ(settings.DeletePacket, '\0');
  // [6], [8] and [9] are said; the character entries have no default taken.
  ASSERT_EQ(notes.size(), 3u);
  // Notes are added in the order of the entries, so the first missing number comes first.
  EXPECT_NE(notes[0].find("entry [6]"), std::string::npos) << notes[0];
}

// A number typed by hand that is not a plain number used to read as 0: on
// the next repack day every message was purged, and [9] emptied every
// index. Each such entry takes its default, and the run says which once.
TEST_F(BbsSettingsTest, ANumberThatIsNoPlainNumberOrOutOfRangeTakesItsDefault) {
  // The two kinds of note part here: "-1" and "99999999999" are plain numbers outside the range,
  // while "1O", written with a letter O, is no number at all. 65536 and 8388609 are each one above
  // the highest value allowed.
  const struct {
    std::size_t entry;  // 1-based
    const char* text;
    const char* note;   // what the line says besides the file, entry and text
  } cases[] = {
      {1, "7 days", "is not a number; its default 7 is taken"},
      {1, "seven", "is not a number; its default 7 is taken"},
      {1, "1O", "is not a number; its default 7 is taken"},
      {1, "7.5", "is not a number; its default 7 is taken"},
      {1, "", "is not a number; its default 7 is taken"},
      {1, "99999999999", "is out of range (0 to 2147483647); its default 7 is taken"},
      {1, "-1", "is out of range (0 to 2147483647); its default 7 is taken"},
      {2, "a week", "is not a number; its default 7 is taken"},
      {3, "-2", "is out of range (0 to 2147483647); its default 2 is taken"},
      {5, "x", "is not a number; its default 7 is taken"},
      {6, "", "is not a number; its default 7 is taken"},
      {8, "abc", "is not a number; its default 5000 is taken"},
      {8, "65536", "is out of range (0 to 65535); its default 5000 is taken"},
      {9, "abc", "is not a number; its default 200 is taken"},
      {9, "8388609", "is out of range (0 to 8388608); its default 200 is taken"},
  };
  for (const auto& c : cases) {
    // Names the case in a failure message, which would otherwise show only a line inside the loop.
    SCOPED_TRACE(std::to_string(c.entry) + ": " + c.text);
    std::vector<std::string> values = kDefaultValues;
    // Only this entry departs from the defaults, so exactly one note is due and every number must
    // equal its default.
    values[c.entry - 1] = c.text;
    t_.fs.WriteFile(kPath, SettingsFile(values));
    BbsSettings settings;
    std::vector<std::string> notes;
    ASSERT_EQ(ReadBbsSettings(t_.env, settings, kPath, &notes), kOk);

    BbsSettings expected = DefaultBbsSettings(t_.clock);
    EXPECT_EQ(settings.PurgeMsgDays, expected.PurgeMsgDays);
    EXPECT_EQ(settings.PurgeBulletinDays, expected.PurgeBulletinDays);
    EXPECT_EQ(settings.PurgeNewsDays, expected.PurgeNewsDays);
    EXPECT_EQ(settings.PurgeFileDescDays, expected.PurgeFileDescDays);
    EXPECT_EQ(settings.RepackIntervalDays, expected.RepackIntervalDays);
    EXPECT_EQ(settings.OldRepliesConf, expected.OldRepliesConf);
    EXPECT_EQ(settings.MaxMsgsPerConf, expected.MaxMsgsPerConf);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0], "tarnway: " + kPath + ", entry [" + std::to_string(c.entry) + "]: \"" +
                            c.text + "\" " + c.note);
  }
}

TEST_F(BbsSettingsTest, NumbersInTheirRangeAreTaken) {
  std::vector<std::string> values = kDefaultValues;
  // Indexes count from 0, so these are the day entries [1], [2], [3], [5] and [6]. Zero is the
  // lowest value allowed.
  for (std::size_t i : {0, 1, 2, 4, 5}) values[i] = " 0 ";
  // Kept as text, so the leading zeros stay in the key.
  values[7] = "007";
  // 2^23, the limit itself, which is still within the range.
  values[8] = "8388608";
  t_.fs.WriteFile(kPath, SettingsFile(values));
  BbsSettings settings;
  std::vector<std::string> notes;
  ASSERT_EQ(ReadBbsSettings(t_.env, settings, kPath, &notes), kOk);
  EXPECT_EQ(settings.PurgeMsgDays, 0);
  EXPECT_EQ(settings.RepackIntervalDays, 0);
  EXPECT_EQ(settings.OldRepliesConf, "007");
  EXPECT_EQ(settings.MaxMsgsPerConf, 8388608);
  EXPECT_TRUE(notes.empty());
}

// The old-replies key names an index: the blanks around its number are no
// part of it, however many there are.
TEST_F(BbsSettingsTest, TheOldRepliesKeyIsItsNumberWithoutBlanks) {
  // The second text is 22 characters long with its digits at the end. Cutting it to the field's 8
  // characters before removing the blanks would leave 8 blanks and no digit.
  for (const std::string& text : {std::string(" 6000 "), std::string(18, ' ') + "6000"}) {
    std::vector<std::string> values = kDefaultValues;
    values[7] = text;
    t_.fs.WriteFile(kPath, SettingsFile(values));
    BbsSettings settings;
    ASSERT_EQ(ReadBbsSettings(t_.env, settings, kPath), kOk);
    EXPECT_EQ(settings.OldRepliesConf, "6000") << '"' << text << '"';
  }
}

// Unlike a short file, a file that cannot be read does not clear the
// entries: those after the read error keep what the record held, and the
// error is the result.
TEST_F(BbsSettingsTest, AReadErrorLeavesTheEntriesAfterIt) {
  t_.fs.WriteFile(kPath, SettingsFile({"1", "2", "3", "C", "5"}));
  RecordingFileSystem probe(t_.fs);
  probe.fail_reads = true;
  // Only the file system is replaced; the clock, console and the rest are the fixture's own.
  Env env{probe, t_.clock, t_.console, t_.runner, t_.environment};
  const BbsSettings defaults = DefaultBbsSettings(t_.clock);
  BbsSettings settings = defaults;
  EXPECT_EQ(ReadBbsSettings(env, settings, kPath), kDiskReadError);

  EXPECT_EQ(settings.PurgeMsgDays, defaults.PurgeMsgDays);
  EXPECT_EQ(settings.FileDescMode, defaults.FileDescMode);
  EXPECT_EQ(settings.LastRepackDay, defaults.LastRepackDay);
  EXPECT_EQ(settings.OldRepliesConf, defaults.OldRepliesConf);
  EXPECT_EQ(settings.DeletePacket, defaults.DeletePacket);
  // Shows that the file was opened and a read was tried, so the error did not come from an earlier
  // step.
  EXPECT_FALSE(probe.calls(kPath).reads.empty());
}

TEST_F(BbsSettingsTest, WritingBackAReadFileChangesOnlyTheRepackDate) {
  // These are in the form the writer produces: plain digits and single characters. A value such as
  // "Yes" or " 50" would come back as "Y" or "50" and the files would differ.
  std::vector<std::string> values = {
      "30", "45", "0", "C", "14", "3", "01-02-1993", "4999", "1000",
      "[*:50:10:A][7:0:0:P]", "C", "C", "N", "y", "N", "N", "N", "Y"};
  t_.fs.WriteFile(kPath, SettingsFile(values));
  BbsSettings settings;
  ASSERT_EQ(ReadBbsSettings(t_.env, settings, kPath), kOk);
  // Reading leaves this field empty, and entry [7] is written from it, so a caller that reads and
  // writes back has to set it first.
  settings.LastRepackDate = "03-05-1994";
  ASSERT_EQ(WriteBbsSettings(t_.env, settings, kPath), kOk);

  values[6] = "03-05-1994";
  EXPECT_EQ(t_.fs.ReadFile(kPath), SettingsFile(values));
  EXPECT_EQ(t_.fs.List("down/"), std::vector<std::string>{"MYBBS.SET"});
}

TEST_F(BbsSettingsTest, FailedWriteLeavesThePreviousFileWhole) {
  const std::string old_file = SettingsFile(kDefaultValues);
  BbsSettings settings = DefaultBbsSettings(t_.clock);
  // A day later than the date in the old file, so a replaced file could not pass for the old one.
  settings.LastRepackDate = "03-06-1994";

  const struct {
    const char* name;
    void (*fault)(MemoryFileSystem&);
  } kFaults[] = {
      // Room for 600 bytes once the old file is gone: a write in place
      // would stop half-way through.
      {"disk full half-way", [](MemoryFileSystem& fs) { fs.SetCapacity(600); }},
      {"every write fails", [](MemoryFileSystem& fs) { fs.FailWritesAfter(0); }},
      {"read-only file", [](MemoryFileSystem& fs) { fs.SetReadOnly(kPath); }},
  };
  for (const auto& f : kFaults) {
    // A fault stays with its file system, so each case gets a fresh one.
    TestEnv t;
    t.fs.AddDirectory("down/");
    t.fs.WriteFile(kPath, old_file);
    // Set only after the old file is in place, or the fault could strike the preparation instead
    // of the write under test.
    f.fault(t.fs);
    EXPECT_NE(WriteBbsSettings(t.env, settings, kPath), kOk) << f.name;
    EXPECT_EQ(t.fs.ReadFile(kPath), old_file) << f.name;
    EXPECT_EQ(t.fs.List("down/"), std::vector<std::string>{"MYBBS.SET"}) << f.name;
  }
}

// The user's file is there but cannot be read: its error, never the
// defaults, whose limits would purge and cut what the user keeps. The file
// stays as it was.
TEST_F(BbsSettingsTest, AFileThatCannotBeReadGivesItsError) {
  BbsSettings own = DefaultBbsSettings(t_.clock);
  // Unlike the default of 200, so a file overwritten with defaults would be noticed.
  own.MaxMsgsPerConf = 5000;
  ASSERT_EQ(WriteBbsSettings(t_.env, own, kPath), kOk);
  const std::string file = t_.fs.ReadFile(kPath);
  for (const auto call : {FaultyFileSystem::Call::kOpen, FaultyFileSystem::Call::kRead}) {
    // Wraps the file system that holds the user's file; the TestEnv below lends only its clock,
    // console, runner and environment.
    FaultyFileSystem faulty(t_.fs);
    faulty.FailNth(call, 1);
    TestEnv t;
    Env env{faulty, t.clock, t.console, t.runner, t.environment};
    BbsSettings settings;
    EXPECT_EQ(ReadBbsSettings(env, settings, kPath), FaultyFileSystem::TypicalFailure(call))
        << FaultyFileSystem::Name(call);
    // Without this, an error from some other cause could pass for the planned one.
    EXPECT_TRUE(faulty.struck());
    EXPECT_EQ(t_.fs.ReadFile(kPath), file);
  }
}

// A search of the directory that fails tells nothing about the file: the
// read fails, and the user's settings are never written over with the
// defaults.

TEST_F(BbsSettingsTest, AFailedSearchNeverWritesTheDefaultsOverTheFile) {
  BbsSettings own = DefaultBbsSettings(t_.clock);
  own.MaxMsgsPerConf = 5000;
  ASSERT_EQ(WriteBbsSettings(t_.env, own, kPath), kOk);
  const std::string file = t_.fs.ReadFile(kPath);
  FaultyFileSystem blind(t_.fs);
  // FileExists reports this error and ReadBbsSettings returns it before it gets to writing a
  // default file. Taking a failed search for a missing file would replace the 5000 with 200.
  blind.FailEvery(FaultyFileSystem::Call::kFind, kDiskReadError);
  Env env{blind, t_.clock, t_.console, t_.runner, t_.environment};
  BbsSettings settings;
  EXPECT_EQ(ReadBbsSettings(env, settings, kPath), kDiskReadError);
  EXPECT_EQ(t_.fs.ReadFile(kPath), file);
}

TEST_F(BbsSettingsTest, UnusableNameGivesDefaults) {
  // The name is taken by something that is not an ordinary file. It counts as absent, the default
  // file cannot be written, and that failure is ignored, so the result is kOk with the defaults.
  t_.fs.AddSpecialEntry(kPath);
  BbsSettings settings;
  ASSERT_EQ(ReadBbsSettings(t_.env, settings, kPath), kOk);
  EXPECT_EQ(settings.MaxMsgsPerConf, 200);
  EXPECT_EQ(settings.PurgeMsgDays, 7);
  EXPECT_EQ(settings.DeletePacket, 'P');
  // Comes straight from the clock through DefaultBbsSettings, as there is no entry [7] to read.
  EXPECT_EQ(settings.LastRepackDay, DayNumber("03-05-1994"));
  // Neither a settings file nor a temporary one remains after the failed write.
  EXPECT_TRUE(t_.fs.List("down/").empty());
}

}  // namespace
}  // namespace tarnway
