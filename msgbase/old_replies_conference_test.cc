/*
 * Table-driven checks of how the old-replies conference number is read from the settings and then
 * chosen against the set of numbers already taken.
 */
#include "msgbase/old_replies_conference.h"

#include <gtest/gtest.h>

namespace tarnway {
namespace {

TEST(ChooseOldRepliesConferenceTest, TheConfiguredNumberElseTheStoredElseTheNextFree) {
  const struct {
    int configured;
    int stored;  // -1: none
    std::vector<int> taken;
    int chosen;  // -1: none
  } cases[] = {
      {5000, -1, {1, 2}, 5000},
      {5000, -1, {5000}, 5001},
      {5000, -1, {5000, 5001, 5002}, 5003},
      {5000, 6000, {5000}, 6000},     // as the stored base has it
      {5000, 5001, {5000, 5001}, 5002},
      {65535, -1, {65535, 0}, 1},     // counting on past 65535
      {7, -1, {}, 7},
  };
  // A stored number wins only while free: 6000 is kept, but 5001 is taken, so the search passes
  // 5000 and 5001 and gives 5002.
  for (const auto& c : cases) {
    TakenConferences taken = NoConferencesTaken();
    for (int n : c.taken) taken[static_cast<std::size_t>(n)] = true;
    const std::optional<std::uint16_t> stored =
        c.stored < 0 ? std::nullopt : std::optional<std::uint16_t>(c.stored);
    const std::optional<std::uint16_t> chosen =
        ChooseOldRepliesConference(static_cast<std::uint16_t>(c.configured), stored, taken);
    // No 16-bit number equals -1, so it can stand for an empty result.
    EXPECT_EQ(chosen ? int{*chosen} : -1, c.chosen) << c.configured;
  }
  // With every number taken, the wrapping search must still end, with no value.
  TakenConferences all = NoConferencesTaken();
  all.flip();
  EXPECT_FALSE(ChooseOldRepliesConference(5000, std::nullopt, all));
}

TEST(ChooseOldRepliesConferenceTest, TheConfiguredNumberComesFromEntry8) {
  BbsSettings settings;
  // Text that is no number, or exceeds 65535 as 70000 does, yields the default 5000.
  for (const auto& [text, number] : std::vector<std::pair<std::string, int>>{
           {"5000", 5000}, {"7", 7}, {"007", 7}, {" 12 ", 12}, {"abc", 5000}, {"70000", 5000}}) {
    settings.OldRepliesConf = text;
    EXPECT_EQ(ConfiguredOldRepliesConference(settings), number) << text;
  }
}

}  // namespace
}  // namespace tarnway
