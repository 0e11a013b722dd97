#include "archive/archive_kind.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/testing/test_env.h"

namespace tarnway {
namespace {

TEST(DetectArchiveKindTest, KindComesFromTheFirstFiveBytes) {
  using std::string;
  const struct {
    const char* what;
    string bytes;
    ArchiveKind kind;
  } kCases[] = {
      {"zip", string("PK\x03\x04\x0a", 5), ArchiveKind::kZip},
      {"zip mark beats LHA", string("PK-lh5-"), ArchiveKind::kZip},
      {"ARJ, sizes 44 and 30", string("\x60\xea\x2c\x00\x1e", 5), ArchiveKind::kArj},
      {"ARJ as Debian's arj writes it", string("\x60\xea\x29\x00\x22", 5), ArchiveKind::kArj},
      {"ARJ, header size 1", string("\x60\xea\x01\x00\x00", 5), ArchiveKind::kArj},
      {"ARJ, header size 2600", string("\x60\xea\x28\x0a\x00", 5), ArchiveKind::kArj},
      {"ARJ mark, header size 0", string("\x60\xea\x00\x00\x1e", 5), ArchiveKind::kUnknown},
      {"ARJ mark, header size 2601", string("\x60\xea\x29\x0a\x1e", 5), ArchiveKind::kUnknown},
      {"LHA", string("\x25\x9c-lh5-", 7), ArchiveKind::kLha},
      {"LHA behind an ARJ mark", string("\x60\xea-lh0-", 7), ArchiveKind::kLha},
      {"ARC", string("\x1a\x08TEST", 6), ArchiveKind::kArc},
      {"text", string("Hello, world"), ArchiveKind::kUnknown},
      {"four bytes of zip", string("PK\x03\x04", 4), ArchiveKind::kUnknown},
      {"empty", string(), ArchiveKind::kUnknown},
  };
  for (const auto& c : kCases) {
    TestEnv t;
    t.fs.WriteFile("IN.DAT", c.bytes);
    EXPECT_EQ(DetectArchiveKind(t.env, "IN.DAT"), c.kind) << c.what;
  }
}

TEST(DetectArchiveKindTest, NameDoesNotCount) {
  TestEnv t;
  t.fs.AddDirectory("pk/");
  t.fs.WriteFile("pk/MAIL.ARJ", "PK\x03\x04rest");
  EXPECT_EQ(DetectArchiveKind(t.env, "pk/MAIL.ARJ"), ArchiveKind::kZip);
}

TEST(DetectArchiveKindTest, FileThatCannotBeOpenedIsUnknown) {
  TestEnv t;
  t.fs.AddSpecialEntry("LINK.QWK");
  t.fs.WriteFile("RO.QWK", "PK\x03\x04rest");
  t.fs.SetReadOnly("RO.QWK");  // every file is opened for reading and writing
  EXPECT_EQ(DetectArchiveKind(t.env, "MISSING.QWK"), ArchiveKind::kUnknown);
  EXPECT_EQ(DetectArchiveKind(t.env, "LINK.QWK"), ArchiveKind::kUnknown);
  EXPECT_EQ(DetectArchiveKind(t.env, "RO.QWK"), ArchiveKind::kUnknown);
}

}  // namespace
}  // namespace tarnway
