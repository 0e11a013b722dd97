#include "msgbase/control_dat.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/testing/memory_file_system.h"

namespace tarnway {
namespace {

std::string Lines(const std::vector<std::string>& lines, const std::string& end = "\r\n") {
  std::string text;
  for (const std::string& line : lines) text += line + end;
  return text;
}

std::vector<std::string> Header(const std::string& line11) {
  std::vector<std::string> lines;
  for (int i = 1; i <= 10; ++i) lines.push_back("Line " + std::to_string(i));
  lines.push_back(line11);
  return lines;
}

class ControlDatTest : public ::testing::Test {
 protected:
  Status Read(const std::string& text) {
    fs_.WriteFile("CONTROL.DAT", text);
    return ReadControlDat(fs_, "CONTROL.DAT", &control_);
  }
  MemoryFileSystem fs_;
  ControlDat control_;
};

TEST_F(ControlDatTest, ReadsHeaderPairsAndTrailingLines) {
  std::vector<std::string> lines = Header("1");
  for (const char* line : {"0", "Main", "1", "General", "WELCOME", "NEWS", "GOODBYE"}) {
    lines.push_back(line);
  }
  for (const char* end : {"\r\n", "\n"}) {
    SCOPED_TRACE(end[0] == '\r' ? "CR LF" : "LF");
    ASSERT_EQ(Read(Lines(lines, end)), kOk);
    EXPECT_EQ(control_.header[0], "Line 1");
    EXPECT_EQ(control_.header[10], "1");
    EXPECT_EQ(control_.claimed, 2);
    EXPECT_EQ(control_.conferences,
              (std::vector<ListedConference>{{"0", "Main"}, {"1", "General"}}));
    EXPECT_EQ(control_.trailing, (std::vector<std::string>{"WELCOME", "NEWS", "GOODBYE"}));
  }
}

// The limits every stage reads by: 80 for the header and the lines behind
// the list, 255 for conference lines, eleven lines behind the list.
TEST_F(ControlDatTest, CutsLinesAndKeepsElevenTrailingLines) {
  std::vector<std::string> lines = Header("0");
  lines[0] = std::string(100, 'H');
  lines.push_back(std::string(300, '1'));
  lines.push_back(std::string(300, 'n'));
  for (int i = 1; i <= 15; ++i) lines.push_back(std::string(90, static_cast<char>('a' + i)));
  ASSERT_EQ(Read(Lines(lines)), kOk);
  EXPECT_EQ(control_.header[0], std::string(80, 'H'));
  ASSERT_EQ(control_.conferences.size(), 1u);
  EXPECT_EQ(control_.conferences[0].number, std::string(255, '1'));
  EXPECT_EQ(control_.conferences[0].name, std::string(255, 'n'));
  ASSERT_EQ(control_.trailing.size(), 11u);
  EXPECT_EQ(control_.trailing[10], std::string(80, 'l'));
}

TEST_F(ControlDatTest, TheListIsWhatLineElevenClaimsAndTheFileHolds) {
  // The file holds nine lines behind the header: 1 A 2 B 3 C W N G.
  const struct {
    const char* line11;
    std::int64_t claimed;
    std::size_t pairs;
    std::size_t trailing;
  } cases[] = {
      {"2", 3, 3, 3},           {"0", 1, 1, 7},
      {"", 1, 1, 7},            {"two", 1, 1, 7},
      {"-1", 0, 0, 9},          {"-7", -6, 0, 9},
      {"5", 6, 5, 0},           {"65535", 65536, 5, 0},
      {"2147483647", 2147483648, 5, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line11);
    std::vector<std::string> lines = Header(c.line11);
    for (const char* line : {"1", "A", "2", "B", "3", "C", "W", "N", "G"}) lines.push_back(line);
    ASSERT_EQ(Read(Lines(lines)), kOk);
    EXPECT_EQ(control_.claimed, c.claimed);
    EXPECT_EQ(control_.conferences.size(), c.pairs);
    EXPECT_EQ(control_.trailing.size(), c.trailing);
  }
}

TEST_F(ControlDatTest, APairBegunAtTheEndHasAnEmptyName) {
  std::vector<std::string> lines = Header("3");
  for (const char* line : {"0", "Main", "1"}) lines.push_back(line);
  // Four pairs are claimed and three lines are there: the second pair is begun with "1" and the
  // third is not begun at all.
  ASSERT_EQ(Read(Lines(lines)), kOk);
  EXPECT_EQ(control_.conferences, (std::vector<ListedConference>{{"0", "Main"}, {"1", ""}}));
  EXPECT_TRUE(control_.trailing.empty());
}

TEST_F(ControlDatTest, NoFileIsStatusTwo) {
  EXPECT_EQ(ReadControlDat(fs_, "CONTROL.DAT", &control_), kFileNotFound);
}

}  // namespace
}  // namespace tarnway
