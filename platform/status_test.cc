/*
 * Pins the words and numbers of Status: which text a code yields, that zero alone of the codes
 * tried is success, and that a code is stored and printed unchanged.
 */
#include "platform/status.h"

#include <sstream>
#include <string>

#include <gtest/gtest.h>

namespace tarnway {
namespace {

TEST(Status, CodesReadAsTheirWords) {
  struct Case {
    Status status;
    const char* words;
  };
  // 7 and -6 have no row in the table, so they check the fallback word.
  const Case cases[] = {
      {kNoUnpacker, "no unpacker takes this kind of archive, or the packer was not found"},
      {kLhaUnpackerNotFound, "the LHA unpacker was not found"},
      {kArchiverFailed, "the archiver failed"},
      {kInvalidFormat, "not a program"},
      {kDiskWriteError, "disk full or write error"},
      {Status(7), "error"},
      {Status(-6), "error"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.status.meaning(), c.words) << c.status;
  }
}

TEST(Status, OnlyZeroIsSuccessAndTheCodeIsKeptWhole) {
  EXPECT_TRUE(kOk.ok());
  EXPECT_TRUE(Status().ok());
  EXPECT_FALSE(kNoUnpacker.ok());
  // The lowest 16-bit value shows that the sign and full width survive.
  EXPECT_EQ(Status(-32768).code(), -32768);
  std::ostringstream printed;
  printed << kArchiverFailed;
  EXPECT_EQ(printed.str(), "-5");
}

}  // namespace
}  // namespace tarnway
