// The check of a newly packed archive, on archives made by the real zip and
// arj and then damaged the ways a lost write damages them.
#include "archive/packed_archive_check.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/posix_file_system.h"
#include "platform/testing/host_files.h"
#include "platform/testing/noise.h"
#include "platform/testing/shell_command.h"
#include "platform/testing/temp_dir.h"

namespace tarnway {
namespace {

class PackedArchiveCheckTest : public ::testing::Test {
 protected:
  void SetUp() override {
    files_ = tmp_.dir() + "files/";
    ASSERT_TRUE(RunShell("mkdir -p " + files_));
    WriteHostFile(files_ + "MESSAGES.DAT", Noise(40000, 1));
    WriteHostFile(files_ + "001.NDX", Noise(500, 2));
    WriteHostFile(files_ + "CONTROL.DAT", "Demo BBS\r\n");
  }

  // Packs the files as the default database packer does, or with `options`.
  std::string Zip(const std::string& name, const std::string& options = "-j0qr") {
    const std::string path = tmp_.dir() + name;
    EXPECT_TRUE(RunShell("zip " + options + " " + path + " " + files_ + "."));
    return path;
  }

  PackedArchive Check(const std::string& path) { return CheckPackedArchive(fs_, path); }

  TempDir tmp_;
  PosixFileSystem fs_;
  std::string files_;
};

TEST_F(PackedArchiveCheckTest, ArchivesAsZipWritesThemAreWhole) {
  EXPECT_EQ(Check(Zip("STORED.ZIP")), PackedArchive::kWhole);
  EXPECT_EQ(Check(Zip("DEFLATED.ZIP", "-jqr")), PackedArchive::kWhole);
  // Writing to a pipe, zip puts a data descriptor after each entry.
  const std::string streamed = tmp_.dir() + "STREAMED.ZIP";
  ASSERT_TRUE(RunShell("cd " + files_ + " && zip -0q - MESSAGES.DAT 001.NDX | cat > " + streamed));
  EXPECT_EQ(Check(streamed), PackedArchive::kWhole);
}

TEST_F(PackedArchiveCheckTest, DamagedArchivesAreFound) {
  const std::string whole = ReadHostFile(Zip("WHOLE.ZIP"));
  ASSERT_GT(whole.size(), 40000u);
  const std::size_t data_of_first = whole.find("MESSAGES.DAT") + 12 + 100;
  struct Case {
    const char* what;
    std::string bytes;
  };
  const Case cases[] = {
      // What zip left behind when one write was lost on a full disk.
      {"bytes missing in the middle", whole.substr(0, 20000) + whole.substr(21251)},
      {"bytes missing in the directory", whole.substr(0, whole.size() - 60) +
                                             whole.substr(whole.size() - 50)},
      {"cut short", whole.substr(0, whole.size() - 10)},
      {"cut at the end of the data", whole.substr(0, whole.size() / 2)},
      {"bytes after the end record", whole + "garbage"},
      {"a stored byte changed", [&] {
         std::string b = whole;
         b[data_of_first] = static_cast<char>(b[data_of_first] ^ 0x55);
         return b;
       }()},
      {"empty", ""},
      {"the mark alone", "PK"},
  };
  for (const Case& c : cases) {
    const std::string path = tmp_.dir() + "DAMAGED.ZIP";
    WriteHostFile(path, c.bytes);
    EXPECT_EQ(Check(path), PackedArchive::kDamaged) << c.what;
  }
}

// A stored file longer than one read of the check, of a length that is no
// multiple of the sixteen bytes the checksum takes a step: zip's CRC and the
// check's agree across the reads, and a byte changed far into the file is
// still found.
TEST_F(PackedArchiveCheckTest, LongStoredFilesAreSummedAcrossReads) {
  WriteHostFile(files_ + "MESSAGES.DAT", Noise(200003, 3));
  const std::string whole = ReadHostFile(Zip("LONG.ZIP"));
  EXPECT_EQ(Check(tmp_.dir() + "LONG.ZIP"), PackedArchive::kWhole);
  const std::size_t far_in = whole.find("MESSAGES.DAT") + 12 + 150001;
  std::string changed = whole;
  changed[far_in] = static_cast<char>(changed[far_in] ^ 0x01);
  WriteHostFile(tmp_.dir() + "CHANGED.ZIP", changed);
  EXPECT_EQ(Check(tmp_.dir() + "CHANGED.ZIP"), PackedArchive::kDamaged);
}

TEST_F(PackedArchiveCheckTest, OtherArchiversAreNotChecked) {
  const std::string path = tmp_.dir() + "BASE.ARJ";
  ASSERT_TRUE(RunShell("cd " + files_ + " && arj a -y " + path + " MESSAGES.DAT 001.NDX"));
  EXPECT_EQ(Check(path), PackedArchive::kNotZip);
}

TEST_F(PackedArchiveCheckTest, AMissingArchiveIsNotWhole) {
  EXPECT_EQ(Check(tmp_.dir() + "NONE.ZIP"), PackedArchive::kDamaged);
}

}  // namespace
}  // namespace tarnway
