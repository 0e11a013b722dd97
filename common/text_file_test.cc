/*
 * Exercises the line reader and writer on files held in memory. The reader tests mostly go through
 * ReadAllLines, which writes the data to a file, reads it back line by line and returns what it
 * got. The writer tests look at the raw bytes as well as the lines read back, and use a capacity
 * limit to provoke a write error.
 */
#include "common/text_file.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/testing/memory_file_system.h"

namespace tarnway {
namespace {

using Lines = std::vector<std::string>;

Lines ReadAllLines(const std::string& data, std::size_t max = 255) {
  MemoryFileSystem fs;
  fs.WriteFile("T.TXT", data);
  std::unique_ptr<File> file;
  // The marker matches no expected list, so a failed open shows up as a failed comparison.
  if (fs.Open("T.TXT", OpenMode::kRead, &file) != kOk) return {"<open failed>"};
  TextReader reader(*file);
  Lines lines;
  std::string line;
  while (reader.ReadLine(&line, max)) lines.push_back(line);
  // The call that ends the loop must also have cleared `line`, and asking again must go on giving
  // false.
  EXPECT_TRUE(line.empty());
  EXPECT_FALSE(reader.ReadLine(&line, max));
  return lines;
}

TEST(TextReaderTest, LineEndsCtrlZAndALastLineWithoutEnd) {
  const struct {
    const char* what;
    // A \x escape swallows all hexadecimal digits behind it, so the text after \x1a must not begin
    // with 0 to 9 or A to F.
    std::string data;
    Lines expected;
  } cases[] = {
      {"CR LF", "ONE\r\nTWO\r\n", {"ONE", "TWO"}},
      {"LF", "ONE\nTWO\n", {"ONE", "TWO"}},
      {"mixed", "ONE\r\nTWO\nTHREE\r\n", {"ONE", "TWO", "THREE"}},
      {"no final end", "ONE\r\nTWO", {"ONE", "TWO"}},
      {"empty lines", "\r\n\r\nX\r\n", {"", "", "X"}},
      {"empty file", "", {}},
      {"Ctrl-Z ends the text", "ONE\r\n\x1aTWO\r\n", {"ONE"}},
      {"Ctrl-Z inside a line", "ONE\r\nTW\x1aO\r\nTHREE\r\n", {"ONE", "TW"}},
      {"only Ctrl-Z", "\x1a", {}},
      {"a CR inside stays", "A\rB\r\n", {"A\rB"}},
      {"one CR is the line end", "A\r\r\n", {"A\r"}},
  };
  for (const auto& c : cases) EXPECT_EQ(ReadAllLines(c.data), c.expected) << c.what;
}

TEST(TextReaderTest, ALongLineIsCutAndItsRestSkipped) {
  EXPECT_EQ(ReadAllLines(std::string(300, 'x') + "\r\nNEXT\r\n"),
            (Lines{std::string(255, 'x'), "NEXT"}));
  EXPECT_EQ(ReadAllLines("ABCDEFGH\r\nIJ\r\n", 4), (Lines{"ABCD", "IJ"}));
  // The CR of a line of exactly `max` characters is not taken for text.
  EXPECT_EQ(ReadAllLines("ABCD\r\nEF\r\n", 4), (Lines{"ABCD", "EF"}));
  // Five characters are kept at first and the CR is only counted: count is 6, the length without
  // the CR is 5, and the cut at 4 drops the "E".
  EXPECT_EQ(ReadAllLines("ABCDE\r\n", 4), (Lines{"ABCD"}));
  // Longer than the reader's buffer.
  EXPECT_EQ(ReadAllLines(std::string(20000, 'y') + "\nEND"),
            (Lines{std::string(255, 'y'), "END"}));
}

TEST(TextReaderTest, ACrLfSplitAcrossBufferRefills) {
  // Lines of 99 characters and CR LF: with 8192-byte refills some CR LF
  // pairs fall on both sides of a refill.
  std::string data;
  Lines expected;
  // The data is 20200 bytes, more than two buffers of 8192, and neighbouring lines use different
  // letters, so a lost or repeated line would show.
  for (int i = 0; i < 200; ++i) {
    std::string line(99, static_cast<char>('a' + i % 26));
    data += line + "\r\n";
    expected.push_back(line);
  }
  EXPECT_EQ(ReadAllLines(data), expected);
}

TEST(TextReaderTest, AtEndSeesTheEndOrACtrlZ) {
  MemoryFileSystem fs;
  fs.WriteFile("T.TXT", "X\r\n\x1a junk");
  std::unique_ptr<File> file;
  ASSERT_EQ(fs.Open("T.TXT", OpenMode::kRead, &file), kOk);
  TextReader reader(*file);
  EXPECT_FALSE(reader.AtEnd());
  std::string line;
  ASSERT_TRUE(reader.ReadLine(&line));
  // Bytes remain behind the Ctrl-Z, yet the text is over, and this does not count as an error.
  EXPECT_TRUE(reader.AtEnd());
  EXPECT_EQ(reader.status(), kOk);
}

TEST(TextWriterTest, WritesCrLfLinesThatReadBack) {
  MemoryFileSystem fs;
  std::unique_ptr<File> file;
  ASSERT_EQ(fs.Open("OUT.TXT", OpenMode::kCreate, &file), kOk);
  Lines lines;
  {
    TextWriter writer(*file);
    // These lines come to 9890 bytes, past the 8192 at which WriteLine flushes by itself, so the
    // file is put together from an early write and the one made by the destructor.
    for (int i = 0; i < 1000; ++i) {
      lines.push_back("line " + std::to_string(i));
      writer.WriteLine(lines.back());
    }
    writer.WriteLine("");
    lines.push_back("");
  }  // the rest is written when the writer goes
  const std::string data = fs.ReadFile("OUT.TXT");
  EXPECT_EQ(data.substr(0, 16), "line 0\r\nline 1\r\n");
  EXPECT_EQ(data.substr(data.size() - 4), "\r\n\r\n");
  EXPECT_EQ(ReadAllLines(data), lines);
}

TEST(TextWriterTest, AFullDiskIsReportedByFlush) {
  MemoryFileSystem fs;
  fs.SetCapacity(10);
  std::unique_ptr<File> file;
  ASSERT_EQ(fs.Open("OUT.TXT", OpenMode::kCreate, &file), kOk);
  TextWriter writer(*file);
  // This only fills the buffer; the write fails in Flush.
  writer.WriteLine("more than ten bytes");
  EXPECT_EQ(writer.Flush(), kDiskWriteError);
  EXPECT_EQ(writer.status(), kDiskWriteError);
  writer.WriteLine("x");
  EXPECT_EQ(writer.Flush(), kDiskWriteError);  // the first error stays
}

}  // namespace
}  // namespace tarnway
