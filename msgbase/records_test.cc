/*
 * Pins down the byte layouts of the message base: four-byte MSBIN floats, five-byte index records
 * and 128-byte message headers. Literal bytes are compared with what the encoders write, and the
 * decoders are fed literal bytes too, so a matching mistake on both sides does not cancel out. The
 * header tests share one constant sample: each test copies it into its own header, changes fields
 * there and checks what the readers return. The repack relies on the same functions to decide
 * which messages it keeps and where their index records point.
 */
#include "msgbase/records.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <limits>
#include <string>

namespace tarnway {
namespace {

using Bytes = std::array<std::uint8_t, 4>;

// LongToMsbin writes through a bare pointer, so its caller has to supply room for four bytes.
Bytes ToMsbin(std::int32_t value) {
  Bytes bytes{0xEE, 0xEE, 0xEE, 0xEE};  // every byte must be written
  LongToMsbin(value, bytes.data());
  return bytes;
}

struct MsbinCase {
  std::int32_t value;
  Bytes bytes;        // in file order
  std::int32_t back;  // what the bytes read as
};

TEST(MsbinTest, EncodesAndDecodesKnownValues) {
  // 401 is 110010001 in binary, nine bits, so the last byte is 0x80 + 9 = 0x89. The leading 1 is
  // implied; the remaining bits fill 0x48 and then 0x80. The sign takes the implied bit's place,
  // which turns 0x48 into 0xC8 for -401.
  const MsbinCase cases[] = {
      {0, {0x00, 0x00, 0x00, 0x00}, 0},
      {1, {0x00, 0x00, 0x00, 0x81}, 1},
      {2, {0x00, 0x00, 0x00, 0x82}, 2},
      {3, {0x00, 0x00, 0x40, 0x82}, 3},
      {100, {0x00, 0x00, 0x48, 0x87}, 100},
      {401, {0x00, 0x80, 0x48, 0x89}, 401},
      {-1, {0x00, 0x00, 0x80, 0x81}, -1},
      {-401, {0x00, 0x80, 0xC8, 0x89}, -401},
      {(1 << 24) - 1, {0xFF, 0xFF, 0x7F, 0x98}, (1 << 24) - 1},
      {1 << 24, {0x00, 0x00, 0x00, 0x99}, 1 << 24},
      // Past 2^24 the low bits are dropped, not rounded.
      {(1 << 24) + 1, {0x00, 0x00, 0x00, 0x99}, 1 << 24},
      {(1 << 25) + 3, {0x00, 0x00, 0x00, 0x9A}, 1 << 25},
      {std::numeric_limits<std::int32_t>::max(), {0xFF, 0xFF, 0x7F, 0x9F}, 2147483520},
      {std::numeric_limits<std::int32_t>::min(), {0x00, 0x00, 0x80, 0xA0},
       std::numeric_limits<std::int32_t>::min()},
  };
  for (const MsbinCase& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(ToMsbin(c.value), c.bytes);
    // Decodes the listed bytes, not the encoder's output, so each direction is tested by itself.
    EXPECT_EQ(MsbinToLong(c.bytes.data()), c.back);
  }
}

TEST(MsbinTest, EveryValueBelow2To24RoundTrips) {
  // All small block numbers, then a sweep across the whole exact range.
  for (std::int32_t v = -70000; v <= 70000; ++v) {
    const Bytes b = ToMsbin(v);
    ASSERT_EQ(MsbinToLong(b.data()), v);
  }
  // The odd step varies the low bits as well as the high ones, in about 16,800 values.
  for (std::int32_t v = 1; v < (1 << 24); v += 997) {
    const Bytes b = ToMsbin(v);
    ASSERT_EQ(MsbinToLong(b.data()), v);
  }
}

TEST(MsbinTest, ZeroExponentAndFractionsReadAsZero) {
  // A zero exponent byte means zero, whatever the other three bytes hold.
  const Bytes zero_exponent[] = {{0xFF, 0xFF, 0xFF, 0x00}, {0x12, 0x34, 0x56, 0x00}};
  for (const Bytes& b : zero_exponent) EXPECT_EQ(MsbinToLong(b.data()), 0);
  const Bytes half{0x00, 0x00, 0x00, 0x80};
  EXPECT_EQ(MsbinToLong(half.data()), 0);
  // 0xC0 is the sign bit plus 0x40, giving binary 0.11, or 0.75, at exponent 0x80.
  const Bytes minus_three_quarters{0x00, 0x00, 0xC0, 0x80};
  EXPECT_EQ(MsbinToLong(minus_three_quarters.data()), 0);
  const Bytes one_and_a_half{0x00, 0x00, 0x40, 0x81};
  EXPECT_EQ(MsbinToLong(one_and_a_half.data()), 1);  // toward zero
  // Rounding down would give -2 here, so this case tells truncation from floor.
  const Bytes minus_one_and_a_half{0x00, 0x00, 0xC0, 0x81};
  EXPECT_EQ(MsbinToLong(minus_one_and_a_half.data()), -1);
}

TEST(MsbinTest, MagnitudesFrom2To31GiveAValueNoBlockCanHave) {
  // A damaged index may hold any exponent; each gives a defined result.
  for (int exponent = 0xA0; exponent <= 0xFF; ++exponent) {
    for (std::uint8_t sign : {std::uint8_t{0x00}, std::uint8_t{0xFF}}) {
      // The counter is an int because a byte could never pass 0xFF, and the loop would not end.
      const Bytes b{0xFF, 0xFF, sign, static_cast<std::uint8_t>(exponent)};
      EXPECT_EQ(MsbinToLong(b.data()), std::numeric_limits<std::int32_t>::min());
    }
  }
}

TEST(NdxRecordTest, HoldsTheBlockNumberAndAZeroConfByte) {
  const NdxRecord record = MakeNdxRecord(401);
  EXPECT_EQ(record, (NdxRecord{0x00, 0x80, 0x48, 0x89, 0x00}));
  EXPECT_EQ(NdxBlockNumber(record), 401);
  // ConfByte is never read.
  NdxRecord other = record;
  other[4] = 0x7F;
  EXPECT_EQ(NdxBlockNumber(other), 401);
}

// A header as a QWK packet lays it out, character by character.
MsgHeader HeaderFromText(const std::string& text) {
  // Zeroed first, so a text shorter than the header leaves zero bytes behind it.
  MsgHeader header{};
  for (std::size_t i = 0; i < header.size() && i < text.size(); ++i) {
    header[i] = static_cast<std::uint8_t>(text[i]);
  }
  return header;
}

constexpr char kSampleHeaderBytes[] =
    " 1234   "                    // Status, MsgNumber
    "05-17-94"                    // Date
    "21:30"                       // Time
    "JOHN SMITH               "  // To
    "SYSOP                    "  // From
    "Re: hello                "  // Subject
    "            "                // Password
    "1200    "                    // RefNumber
    "3     "                      // BlockCount
    "\xE1"                        // Active
    "\x2A\x01"                    // ConfNumber 298
    "\x05\x00"                    // LogicalNumber 5
    "*";                          // NetTag
// The explicit length keeps the zero byte inside LogicalNumber; a plain C string would end there,
// after 126 characters. The -1 drops the terminator.
const std::string kSampleHeader(kSampleHeaderBytes, sizeof kSampleHeaderBytes - 1);

TEST(MsgHeaderTest, FieldsSitAtTheirByteOffsets) {
  ASSERT_EQ(kSampleHeader.size(), kBlockSize);
  const MsgHeader h = HeaderFromText(kSampleHeader);
  EXPECT_EQ(FieldText(h, msg_header::kStatus), " ");
  EXPECT_EQ(FieldText(h, msg_header::kMsgNumber), "1234   ");
  EXPECT_EQ(FieldText(h, msg_header::kDate), "05-17-94");
  EXPECT_EQ(FieldText(h, msg_header::kTime), "21:30");
  EXPECT_EQ(FieldText(h, msg_header::kTo), "JOHN SMITH               ");
  EXPECT_EQ(FieldText(h, msg_header::kFrom), "SYSOP                    ");
  EXPECT_EQ(FieldText(h, msg_header::kSubject), "Re: hello                ");
  EXPECT_EQ(FieldText(h, msg_header::kRefNumber), "1200    ");
  EXPECT_EQ(FieldText(h, msg_header::kBlockCount), "3     ");
  EXPECT_EQ(FieldText(h, msg_header::kActive), "\xE1");
  // Low byte first: 0x2A + 0x01 * 256 = 298.
  EXPECT_EQ(ReadLe16(h, msg_header::kConfNumber.offset), 298);
  EXPECT_EQ(ReadLe16(h, msg_header::kLogicalNumber.offset), 5);
  EXPECT_EQ(FieldText(h, msg_header::kNetTag), "*");
}

TEST(MsgHeaderTest, SetFieldTextCutsAndFillsWithinItsField) {
  MsgHeader h = HeaderFromText(kSampleHeader);
  SetFieldText(h, msg_header::kTime, "8:5");
  EXPECT_EQ(FieldText(h, msg_header::kTime), "8:5  ");
  // A four-digit year loses its last two digits: the field is eight wide and the cut is silent.
  SetFieldText(h, msg_header::kDate, "05-17-1994");
  EXPECT_EQ(FieldText(h, msg_header::kDate), "05-17-19");
  // Neighbours are untouched.
  EXPECT_EQ(FieldText(h, msg_header::kMsgNumber), "1234   ");
  EXPECT_EQ(FieldText(h, msg_header::kTo), "JOHN SMITH               ");
  WriteLe16(h, msg_header::kConfNumber.offset, 0xBEEF);
  EXPECT_EQ(h[123], 0xEF);
  EXPECT_EQ(h[124], 0xBE);
  // Active at 122 and LogicalNumber at 125 border the two bytes just written.
  EXPECT_EQ(FieldText(h, msg_header::kActive), "\xE1");
  EXPECT_EQ(ReadLe16(h, msg_header::kLogicalNumber.offset), 5);
}

MsgHeader HeaderWith(const std::string& date, const std::string& time,
                     const std::string& block_count) {
  // Starting from a valid sample means that only the three given fields can decide a test's
  // outcome.
  MsgHeader h = HeaderFromText(kSampleHeader);
  SetFieldText(h, msg_header::kDate, date);
  SetFieldText(h, msg_header::kTime, time);
  SetFieldText(h, msg_header::kBlockCount, block_count);
  return h;
}

// Blanks are trimmed at both ends only; an inner blank or a letter makes the whole field 0. A
// negative count comes back as it is, so callers need the validity test before using it as a
// length.
TEST(MsgHeaderTest, BlockCountReadsTheTrimmedDecimalText) {
  const struct {
    std::string field;
    std::int32_t count;
  } cases[] = {
      {"     5", 5}, {"12    ", 12}, {"      ", 0}, {"1A    ", 0},
      {"  7   ", 7}, {"1 2   ", 0},  {"-3    ", -3}, {"999999", 999999},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.field);
    EXPECT_EQ(HeaderBlockCount(HeaderWith("05-17-94", "21:30", c.field)), c.count);
  }
}

// The count includes the header block, so 2 is the shortest message with text. The dash and the
// colon may stand anywhere in their fields. The repack runs this test before it computes a
// message's last block from the count.
TEST(MsgHeaderTest, ValidityNeedsADashAColonAndTwoBlocks) {
  const struct {
    std::string date, time, block_count;
    bool valid;
  } cases[] = {
      {"05-17-94", "21:30", "3", true},
      {"05-17-94", "21:30", "2", true},
      {"05-17-94", "21:30", "1", false},
      {"05-17-94", "21:30", "", false},
      {"05/17/94", "21:30", "3", false},
      {"05-17-94", "21.30", "3", false},
      {"--------", ":    ", "2", true},  // not checked as a calendar date
      {"       -", "    :", "2", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.date + "|" + c.time + "|" + c.block_count);
    EXPECT_EQ(HeaderIsValid(HeaderWith(c.date, c.time, c.block_count)), c.valid);
  }
}

}  // namespace
}  // namespace tarnway
