/*
 * Tests how extended header sections are carried from one file to another when their messages move
 * to new block numbers. Each test fills an in-memory file system, calls RekeyHeaders with pairs of
 * old and new block, and checks the target afterwards, mostly byte for byte. A section is found by
 * its key, the offset of its message's header in hexadecimal. Two uses are covered: an import,
 * which adds sections behind kept text, and a repack, where source and target are one file.
 */
#include "msgbase/extended_headers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/testing/faulty_file_system.h"
#include "platform/testing/memory_file_system.h"

namespace tarnway {
namespace {

const std::string kSource = "work/HEADERS.TMP";
const std::string kTarget = "work/HEADERS.DAT";
// No file of this name may remain after a call, whether it succeeds or fails.
const std::string kScratch = "work/HEADERS.TM2";

class ExtendedHeadersTest : public ::testing::Test {
 protected:
  ExtendedHeadersTest() { fs_.AddDirectory("work/"); }

  // By default the target's own old text is kept in front, as in an import; an empty `kept` keeps
  // nothing.
  Status Rekey(const std::vector<BlockMove>& moves, const std::string& kept = kTarget) {
    return RekeyHeaders(fs_, kSource, kept, moves, kScratch, kTarget);
  }

  MemoryFileSystem fs_;
};

// Blocks count from 1 and hold 128 bytes, so the offset is (block - 1) * 128: block 33 gives 32 *
// 128 = 4096, which is 1000 in hexadecimal. The last case gives an offset beyond 32 bits, so the
// product has to be formed in a wider type.
TEST(HeadersSectionKeyTest, NamesTheHeadersByteOffsetInLowerCaseHex) {
  EXPECT_EQ(HeadersSectionKey(1), "[0]");
  EXPECT_EQ(HeadersSectionKey(2), "[80]");
  EXPECT_EQ(HeadersSectionKey(33), "[1000]");
  EXPECT_EQ(HeadersSectionKey(0x7FFFFFFF), "[3fffffff00]");
}

// Block 10 becomes 9 * 128 = 1152, key 480; in the same way 22 gives a80, 13 gives 600 and 20
// gives 980. The two copies of block 2 stand together although other moves lie between them in the
// list.
TEST_F(ExtendedHeadersTest, MovedSectionsFollowTheStoredOnesUnderTheirNewOffsets) {
  // Block 2 at 0x80, block 4 at 0x180, block 7 at 0x300 (upper-case key).
  fs_.WriteFile(kSource,
                "; written by the BBS\r\n"
                "[80]\r\nSubject: A long subject of the second block\r\nMessage-ID: <2@x>\r\n"
                "[180]\r\nSubject: Fourth\r\n"
                "[zz]\r\nSubject: belongs to no message\r\n"
                "[80]\r\nSubject: a repeat, left out\r\n"
                "  [ 300 ]  \r\nTo: A name longer than twenty-five letters\r\n\r\n");
  fs_.WriteFile(kTarget, "[80]\r\nSubject: stored\r\n");

  // Block 3 has no section; block 2 is listed in two conferences. The
  // sections come in the order of the file they are taken from.
  ASSERT_EQ(Rekey({{2, 10}, {3, 11}, {4, 13}, {7, 20}, {2, 22}}), kOk);

  EXPECT_EQ(fs_.ReadFile(kTarget),
            "[80]\r\nSubject: stored\r\n"
            "[480]\r\nSubject: A long subject of the second block\r\nMessage-ID: <2@x>\r\n"
            "[a80]\r\nSubject: A long subject of the second block\r\nMessage-ID: <2@x>\r\n"
            "[600]\r\nSubject: Fourth\r\n"
            "[980]\r\nTo: A name longer than twenty-five letters\r\n\r\n");
  EXPECT_FALSE(fs_.Exists(kScratch));
}

TEST_F(ExtendedHeadersTest, LineEndsAreTheSourcesAndEverySectionEndsItsLine) {
  // A Unix file whose last line has no line end, kept text without one.
  fs_.WriteFile(kSource, "[80]\nSubject: one\n[100]\nSubject: two");
  fs_.WriteFile(kTarget, "[80]\nSubject: stored");
  // The moves are listed backwards to show that the source decides the order: [180] for block 4
  // still comes before [200] for block 5.
  ASSERT_EQ(Rekey({{3, 5}, {2, 4}}), kOk);
  EXPECT_EQ(fs_.ReadFile(kTarget),
            "[80]\nSubject: stored\n[180]\nSubject: one\n[200]\nSubject: two\n");
}

TEST_F(ExtendedHeadersTest, NothingChangesWithoutASectionToCarry) {
  fs_.WriteFile(kTarget, "[80]\r\nSubject: stored\r\n");
  // No source at all, then a source without a section of a moved message.
  ASSERT_EQ(Rekey({{2, 10}}), kOk);
  fs_.WriteFile(kSource, "[100]\r\nSubject: not imported\r\n");
  ASSERT_EQ(Rekey({{2, 10}}), kOk);
  EXPECT_EQ(fs_.ReadFile(kTarget), "[80]\r\nSubject: stored\r\n");
  EXPECT_FALSE(fs_.Exists(kScratch));
}

TEST_F(ExtendedHeadersTest, TheRebuiltBaseKeepsOnlyTheSectionsOfItsMessages) {
  // As the repack rebuilds it: HEADERS.DAT is both source and target.
  fs_.WriteFile(kTarget, "[80]\r\nSubject: gone\r\n[100]\r\nSubject: kept\r\n");
  // Block 3 moves from [100] to [80], the key that the dropped section of block 2 had. Block 9 has
  // no section and adds nothing.
  ASSERT_EQ(RekeyHeaders(fs_, kTarget, "", {{3, 2}, {9, 4}}, kScratch, kTarget), kOk);
  EXPECT_EQ(fs_.ReadFile(kTarget), "[80]\r\nSubject: kept\r\n");
  // No message left with a section: no file.
  ASSERT_EQ(RekeyHeaders(fs_, kTarget, "", {{5, 2}}, kScratch, kTarget), kOk);
  EXPECT_FALSE(fs_.Exists(kTarget));
  EXPECT_FALSE(fs_.Exists(kScratch));
}

TEST_F(ExtendedHeadersTest, HostileTextGivesNoSectionItDoesNotHold) {
  const std::string long_key = "[" + std::string(100, '8') + "]\r\n";
  // The last piece gives its length, 7, because the string starts with a NUL character and would
  // otherwise be taken as empty.
  fs_.WriteFile(kSource, std::string("[80\r\nSubject: no key\r\n") + "[]\r\n" +
                             "[fffffffffffffffff]\r\nSubject: too big\r\n" + long_key +
                             "Subject: after a long key\r\n" + std::string("\0[80]\r\n", 7) +
                             "[-80]\r\n");
  // Nothing is kept and no target exists beforehand, so a target afterwards would mean that one of
  // these lines passed for the key of block 2.
  ASSERT_EQ(Rekey({{2, 10}}, ""), kOk);
  EXPECT_FALSE(fs_.Exists(kTarget));
}

TEST_F(ExtendedHeadersTest, EveryFailedCallFailsAndLeavesTheTargetAsItWas) {
  const std::string source = "[80]\r\nSubject: two\r\n[100]\r\nSubject: three\r\n";
  const std::string stored = "[80]\r\nSubject: stored\r\n";
  // The import (the stored file kept, the new sections behind it) and the
  // repack (the file its own source, one section dropped).
  const struct {
    const char* what;
    std::string source_name, kept;
    std::string expected;
  } cases[] = {
      {"import", kSource, kTarget,
       stored + "[480]\r\nSubject: two\r\n[500]\r\nSubject: three\r\n"},
      {"repack", kTarget, "", "[80]\r\nSubject: three\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string before = c.source_name == kTarget ? source : stored;
    const std::vector<BlockMove> moves =
        c.source_name == kTarget ? std::vector<BlockMove>{{3, 2}}
                                 : std::vector<BlockMove>{{2, 10}, {3, 11}};
    // Assigning to fs_ resets the files but keeps the object that the wrappers were built on. The
    // setup writes go to fs_ directly, so they are neither counted nor made to fail.
    const auto run = [&](FaultyFileSystem& fs) {
      fs_ = MemoryFileSystem();
      fs_.AddDirectory("work/");
      if (c.source_name != kTarget) fs_.WriteFile(kSource, source);
      fs_.WriteFile(kTarget, before);
      return RekeyHeaders(fs, c.source_name, c.kept, moves, kScratch, kTarget);
    };
    // A run without a fault counts the calls of each kind; the loops below then repeat the run
    // once for each counted call and fail just that one.
    FaultyFileSystem counting(fs_);
    ASSERT_EQ(run(counting), kOk);
    ASSERT_EQ(fs_.ReadFile(kTarget), c.expected);
    for (const auto call : FaultyFileSystem::kAllCalls) {
      for (int n = 1; n <= counting.calls(call); ++n) {
        FaultyFileSystem faulty(fs_);
        faulty.FailNth(call, n);
        const Status status = run(faulty);
        // Set after the run, since struck_at() has a failed call to name only then.
        SCOPED_TRACE(std::string(FaultyFileSystem::Name(call)) + " #" + std::to_string(n) + ": " +
                     faulty.struck_at());
        EXPECT_NE(status, kOk);
        EXPECT_EQ(fs_.ReadFile(kTarget), before);
        EXPECT_FALSE(fs_.Exists(kScratch));
      }
    }
  }
}

}  // namespace
}  // namespace tarnway
