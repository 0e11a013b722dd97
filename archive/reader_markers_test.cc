#include "archive/reader_markers.h"

#include <gtest/gtest.h>

namespace tarnway {
namespace {

TEST(ReaderMarkersTest, TheDefaultPackerLeavesOutTheDosReadersFiles) {
  const ReaderMarkers markers("zip -j0qr %1 %2. -x *SLMR.$$$ *OLX.$$$");
  for (const char* name : {"SLMR.$$$", "OLX.$$$", "DEMOOLX.$$$", "X.SLMR.$$$"}) {
    EXPECT_TRUE(markers.Matches(name)) << name;
  }
  // zip compares with letter case counting: olx.$$$ would be packed.
  for (const char* name : {"olx.$$$", "OLX.$$", "OLX.$$$.BAK", "MESSAGES.DAT", "~draft.txt",
                           "budget.TMP", ""}) {
    EXPECT_FALSE(markers.Matches(name)) << name;
  }
}

TEST(ReaderMarkersTest, OnlyPatternsThatMatchInEveryDirectoryCount) {
  const struct {
    const char* packer;
    const char* name;
    bool marker;
  } kCases[] = {
      {"zip -j0qr %1 %2. -x *.$$$", "ANY.$$$", true},
      {"zip -j0qr %1 %2. -x *LOCK?", "READER.LOCK1", true},
      {"zip -j0qr %1 %2. -x *LOCK?", "READER.LOCK", false},
      // zip matches a pattern without "*" in front against the whole path,
      // which holds the work directory: it may or may not leave the file out.
      {"zip -j0qr %1 %2. -x OLX.$$$", "OLX.$$$", false},
      // Sets and escapes mean more to zip than a plain match would.
      {"zip -j0qr %1 %2. -x *[O]LX.$$$", "[O]LX.$$$", false},
      {"zip -j0qr %1 %2. -x *\\*", "\\*", false},
      // The exclusions end at the next option.
      {"zip -j0qr %1 -x *.$$$ -q %2. *.BAK", "A.BAK", false},
      {"zip -j0qr %1 -x *.$$$ -q %2.", "A.$$$", true},
      {"zip -j0qr --exclude *.$$$ %1 %2.", "A.$$$", true},
      {"/usr/local/bin/zip -j0qr %1 %2. -x *.$$$", "A.$$$", true},
      // Another packer's options mean other things.
      {"arj a -x*.$$$ %1 %2*.*", "A.$$$", false},
      {"lha a -x *.$$$ %1 %2*.*", "A.$$$", false},
      {"zip -j0qr %1 %2.", "OLX.$$$", false},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(ReaderMarkers(c.packer).Matches(c.name), c.marker) << c.packer << " / " << c.name;
  }
}

}  // namespace
}  // namespace tarnway
