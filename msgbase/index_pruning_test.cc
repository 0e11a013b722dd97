/*
 * Runs the pruning on index files in a test directory and compares what is left byte by byte. The
 * fixture sets a default maximum of 200; tests that need conference rules set them before they
 * call Prune. The cases cover cutting, erasing and leaving alone, the choice of rule by file name,
 * and an index that cannot be opened.
 */
#include "msgbase/index_pruning.h"

#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

#include "msgbase/testing/packet_builder.h"
#include "platform/testing/test_env.h"

namespace tarnway {
namespace {

const std::string kWork = "work/";

// Index records for blocks 2, 3, ... (one per record, in that order).
std::string Records(int count) {
  std::vector<std::int32_t> blocks(static_cast<std::size_t>(count));
  // Each record gets its own block number, so Records(200) is exactly the start of Records(250)
  // and a cut at the wrong end would show.
  std::iota(blocks.begin(), blocks.end(), 2);
  return NdxBytes(blocks);
}

class IndexPruningTest : public ::testing::Test {
 protected:
  IndexPruningTest() {
    t_.fs.AddDirectory(kWork);
    settings_.MaxMsgsPerConf = 200;
    settings_.PurgeMsgDays = 7;
    settings_.OldRepliesConf = "5000";
  }

  // ASSERT_EQ leaves only this helper: after a failed run the calling test still goes on to its
  // own checks.
  void Prune() { ASSERT_EQ(PruneConferenceIndexes(t_.env, settings_, kWork), kOk); }

  TestEnv t_;
  BbsSettings settings_;
};

TEST_F(IndexPruningTest, EachIndexHeldToItsMaximum) {
  struct Case {
    const char* what;
    std::string rules;
    std::string content;
    bool erased;
    std::string after;
  };
  // Three bytes are less than one record: alone they count as none and the file is erased, but
  // behind 10 records they stay, as 10 is not above 200.
  const std::string partial = "\x01\x02\x03";
  const Case cases[] = {
      {"250 cut to the first 200", "", Records(250), false, Records(200)},
      {"exactly the maximum", "", Records(200), false, Records(200)},
      {"one over", "", Records(201), false, Records(200)},
      {"no record", "", "", true, ""},
      {"only a partial record", "", partial, true, ""},
      {"partial record cut with the surplus", "", Records(201) + partial, false, Records(200)},
      {"partial record stays otherwise", "", Records(10) + partial, false, Records(10) + partial},
      {"maximum 0 leaves an empty file", "[001:0:*:*]", Records(5), false, ""},
      {"own rule", "[*:100:*:*][001:3:*:*]", Records(5), false, Records(3)},
      {"the * rule", "[002:3:*:*][*:4:*:*]", Records(5), false, Records(4)},
      // A maximum that is no number, or a negative one, is the default's.
      {"an empty field keeps the default", "[001::7:1]", Records(250), false, Records(200)},
      {"so does a negative maximum", "[001:-5:*:*]", Records(250), false, Records(200)},
      {"negative maximum, no record", "[001:-1:*:*]", "", true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    settings_.ExtraConfRules = c.rules;
    t_.fs.WriteFile(kWork + "001.NDX", c.content);
    // Cleared after the setup write, so that the check for writes below sees only those of the
    // pruning.
    t_.recorded.ClearCalls();
    Prune();
    // Tells an erased index from one cut to nothing: with maximum 0, 5 records are too many and
    // the file is cut to zero bytes, while an index measured at 0 records is erased.
    ASSERT_EQ(t_.fs.Exists(kWork + "001.NDX"), !c.erased);
    EXPECT_EQ(t_.fs.ReadFile(kWork + "001.NDX"), c.after);
    // Cut in place: the records that stay are never written again.
    EXPECT_TRUE(t_.recorded.calls(kWork + "001.NDX").writes.empty());
  }
  EXPECT_EQ(t_.console.output(), "");
}

TEST_F(IndexPruningTest, EveryNdxFollowsTheRuleOfItsName) {
  settings_.ExtraConfRules = "[PERSONAL:2:*:*][5000:3:*:*][001:4:*:*]";
  t_.fs.WriteFile(kWork + "001.NDX", Records(10));
  // No rule names 002 and there is no * rule, so the default of 200 holds.
  t_.fs.WriteFile(kWork + "002.ndx", Records(250));
  t_.fs.WriteFile(kWork + "PERSONAL.NDX", Records(10));
  t_.fs.WriteFile(kWork + "5000.NDX", Records(10));
  t_.fs.WriteFile(kWork + "003.NDX", "");
  // The search takes only *.NDX, so this index keeps its 250 records.
  t_.fs.WriteFile(kWork + "004.IDX", Records(250));
  t_.fs.WriteFile(kWork + "MESSAGES.DAT", std::string(128 * 300, ' '));
  Prune();
  EXPECT_EQ(t_.fs.ReadFile(kWork + "001.NDX"), Records(4));
  EXPECT_EQ(t_.fs.ReadFile(kWork + "002.NDX"), Records(200));
  EXPECT_EQ(t_.fs.ReadFile(kWork + "PERSONAL.NDX"), Records(2));
  EXPECT_EQ(t_.fs.ReadFile(kWork + "5000.NDX"), Records(3));
  EXPECT_FALSE(t_.fs.Exists(kWork + "003.NDX"));
  EXPECT_EQ(t_.fs.ReadFile(kWork + "004.IDX"), Records(250));
  EXPECT_EQ(t_.fs.ReadFile(kWork + "MESSAGES.DAT").size(), 128u * 300);
}

// An index that cannot be opened for writing counts no record and cannot be
// erased either: it stays as it was, and nothing is reported.
TEST_F(IndexPruningTest, ReadOnlyIndexStays) {
  t_.fs.WriteFile(kWork + "001.NDX", Records(250));
  t_.fs.SetReadOnly(kWork + "001.NDX");
  // A second, writable index shows that the run goes on past the first.
  t_.fs.WriteFile(kWork + "002.NDX", Records(250));
  Prune();
  EXPECT_EQ(t_.fs.ReadFile(kWork + "001.NDX"), Records(250));
  EXPECT_EQ(t_.fs.ReadFile(kWork + "002.NDX"), Records(200));
  EXPECT_EQ(t_.console.output(), "");
}

TEST_F(IndexPruningTest, NoIndexAtAll) {
  t_.fs.WriteFile(kWork + "MESSAGES.DAT", std::string(128, ' '));
  Prune();
  EXPECT_EQ(t_.fs.List(kWork), std::vector<std::string>{"MESSAGES.DAT"});
}

}  // namespace
}  // namespace tarnway
