/*
 * Checks packing against one stamp spelled out field by field, unpacks it again, and tries years
 * at both ends of the range. An odd second is lost, so 59 packs like 58.
 */
#include "platform/file_stamp.h"

#include <gtest/gtest.h>

namespace tarnway {
namespace {

TEST(FileStampTest, PackedLayout) {
  // 1994-03-05 23:59:58: date (14 << 9) | (3 << 5) | 5, time (23 << 11) |
  // (59 << 5) | 29.
  const std::uint32_t stamp = 0x1C65BF7Du;
  EXPECT_EQ(PackStamp({1994, 3, 5, 23, 59, 58}), stamp);
  EXPECT_EQ(PackStamp({1994, 3, 5, 23, 59, 59}), stamp);  // two-second steps
  const DateTime back = UnpackStamp(stamp);
  EXPECT_EQ(back.year, 1994);
  EXPECT_EQ(back.month, 3);
  EXPECT_EQ(back.day, 5);
  EXPECT_EQ(back.hour, 23);
  EXPECT_EQ(back.minute, 59);
  EXPECT_EQ(back.second, 58);

  // 1979 lies below the range and gives 0; 2107 is 1980 + 127.
  EXPECT_EQ(PackStamp({1979, 12, 31, 23, 59, 58}), 0u);
  EXPECT_EQ(UnpackStamp(PackStamp({2107, 12, 31, 0, 0, 0})).year, 2107);
  EXPECT_EQ(UnpackStamp(PackStamp({2150, 12, 31, 0, 0, 0})).year, 2107);  // the last year held
}

}  // namespace
}  // namespace tarnway
