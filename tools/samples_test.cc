// The shipped sample packets and settings file, checked with the real unzip
// and the tool's own settings code, and rebuilt byte for byte by their script.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "config/bbs_settings.h"
#include "msgbase/records.h"
#include "msgbase/testing/packet_builder.h"
#include "platform/testing/host_files.h"
#include "platform/testing/shell_command.h"
#include "platform/testing/temp_dir.h"
#include "platform/testing/test_env.h"

namespace tarnway {
namespace {

namespace fs = std::filesystem;

// Checks the shipped sample files from the outside: the settings file goes through the tool's own
// reader and writer, the packets through the real unzip and the index and header helpers. The
// packet test runs once per sample day and follows index records into MESSAGES.DAT. A last test
// runs the build script into a temporary directory and compares its output with the shipped bytes.
// Lines splits text for the settings and packet tests and checks line ends as it goes.
const std::string kSamples = std::string(TARNWAY_SOURCE_DIR) + "/samples/";


// Splits at LF and drops the CR, so callers compare bare text. A final CR LF adds no extra empty
// line, which is why the tests can count lines exactly.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    // getline has already taken the LF, so a correct blank line still holds its CR here; an empty
    // string means a bare LF. The check is not fatal, so the pop below needs its own guard.
    EXPECT_FALSE(line.empty() || line.back() != '\r') << "CR LF line ends";
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

TEST(SampleSettingsTest, AsksNothingAndIsTheToolsOwnLayout) {
  TestEnv t;
  const std::string original = ReadHostFile(kSamples + "DEMO.SET");
  ASSERT_EQ(Lines(original).size(), 36u);
  // ReadBbsSettings works through the test environment's file system, so the host file's bytes are
  // copied there first.
  t.fs.WriteFile("DEMO.SET", original);
  BbsSettings s;
  ASSERT_EQ(ReadBbsSettings(t.env, s, "DEMO.SET"), kOk);
  EXPECT_EQ(s.PurgeMsgDays, 7);
  EXPECT_EQ(s.OldRepliesConf, "5000");
  EXPECT_EQ(s.StampNewMsgs, 'P');
  for (char answer : {s.PromptImport, s.PromptRepack, s.PromptDeleteNews,
                      s.PromptDeleteBulletins, s.DeletePacket}) {
    EXPECT_EQ(answer, 'N');
  }
  // Written back by the tool, the file comes out the same, description
  // lines included.
  s.LastRepackDate = "03-05-1994";
  ASSERT_EQ(WriteBbsSettings(t.env, s, "COPY.SET"), kOk);
  EXPECT_EQ(t.fs.ReadFile("COPY.SET"), original);
}

// day is both the directory under samples and the test's name suffix; date_line is the sixth line
// expected in CONTROL.DAT.
struct SamplePacket {
  const char* day;
  const char* date_line;
};

class SamplePacketTest : public testing::TestWithParam<SamplePacket> {};

TEST_P(SamplePacketTest, UnpacksWithUnzipIntoAWholePacket) {
  TempDir work;
  const std::string archive = kSamples + GetParam().day + "/DEMO.QWK";
  // -j drops stored directories so the files land straight in the work directory, -o overwrites
  // without asking and -q keeps unzip quiet.
  ASSERT_EQ(ShellExitCode("unzip -joq '" + archive + "' -d '" + work.dir() + "'"), 0);
  for (const char* name : {"CONTROL.DAT", "MESSAGES.DAT", "001.NDX", "002.NDX", "003.NDX",
                           "PERSONAL.NDX", "BLT-0.1", "NEWS", "NEWFILES.DAT", "DOOR.ID"}) {
    EXPECT_TRUE(fs::is_regular_file(work.dir() + name)) << name;
  }
  const std::vector<std::string> control = Lines(ReadHostFile(work.dir() + "CONTROL.DAT"));
  ASSERT_EQ(control.size(), 20u);
  EXPECT_EQ(control[4], "1234,DEMO");
  EXPECT_EQ(control[5], GetParam().date_line);
  EXPECT_EQ(control[6], "JOHN SMITH");
  EXPECT_EQ(control[10], "2");

  // A few dozen messages, some to and some from the user, every index
  // record at a valid header.
  const std::string dat = ReadHostFile(work.dir() + "MESSAGES.DAT");
  int messages = 0, to_user = 0, from_user = 0;
  // PERSONAL.NDX is left out because its records point at messages the conference indexes already
  // list, and they would be counted twice.
  for (const char* name : {"001.NDX", "002.NDX", "003.NDX"}) {
    const std::string ndx = ReadHostFile(work.dir() + name);
    for (std::size_t at = 0; at + kNdxRecordSize <= ndx.size(); at += kNdxRecordSize) {
      const std::int32_t block = MsbinToLong(reinterpret_cast<const std::uint8_t*>(&ndx[at]));
      // Blocks count from 1 and the first one holds no message, so 2 is the lowest valid number.
      // Both bounds are fatal because the copy below would otherwise read outside dat. Block 2
      // covers bytes 128 to 255, so the file must hold at least 256.
      ASSERT_GE(block, 2);
      ASSERT_LE(static_cast<std::size_t>(block) * kBlockSize, dat.size());
      MsgHeader h;
      std::copy_n(dat.begin() + (block - 1) * static_cast<std::ptrdiff_t>(kBlockSize), kBlockSize,
                  h.begin());
      EXPECT_TRUE(HeaderIsValid(h));
      ++messages;
      to_user += NamesUser(FieldText(h, msg_header::kTo), "JOHN SMITH");
      from_user += NamesUser(FieldText(h, msg_header::kFrom), "JOHN SMITH");
    }
  }
  EXPECT_GE(messages, 24);
  EXPECT_LE(messages, 60);
  EXPECT_GT(to_user, 0);
  EXPECT_GT(from_user, 0);
}

// The last argument names the tests by day, so a day must be unique and made of characters allowed
// in a test name.
INSTANTIATE_TEST_SUITE_P(Days, SamplePacketTest,
                         testing::Values(SamplePacket{"day1", "03-05-1994,21:30:44"},
                                         SamplePacket{"day2", "03-06-1994,20:15:10"}),
                         [](const auto& p) { return std::string(p.param.day); });

TEST(SampleScriptTest, RebuildsTheSamplesByteForByte) {
  TempDir out;
  const std::string script = std::string(TARNWAY_SOURCE_DIR) + "/tools/make_samples.sh";
  ASSERT_EQ(ShellExitCode("'" + script + "' '" + TARNWAY_GEN + "' '" + out.dir() + "'"), 0);
  for (const char* name : {"day1/DEMO.QWK", "day2/DEMO.QWK", "DEMO.SET"}) {
    const std::string rebuilt = ReadHostFile(out.dir() + name);
    // Two empty strings would compare equal, so the rebuilt file must first prove to have content.
    EXPECT_FALSE(rebuilt.empty()) << name;
    // A plain truth check prints the file name on failure instead of dumping two binary archives.
    EXPECT_TRUE(rebuilt == ReadHostFile(kSamples + name)) << name << " differs from the shipped one";
  }
}

}  // namespace
}  // namespace tarnway
