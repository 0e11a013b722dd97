/*
 * Turns message base records to and from raw bytes: header fields as fixed-width text or 16-bit
 * numbers, and block numbers as MSBIN floats inside index records. The index functions all go
 * through one pair of conversions, LongToMsbin on the way out and MsbinToLong on the way back.
 * Header checks read the block in place and copy nothing. No state is kept, and offsets are not
 * checked, so callers must pass ones that lie inside the block.
 */
#include "msgbase/records.h"

#include <algorithm>
#include <limits>
#include <string_view>

#include "common/text.h"

namespace tarnway {

namespace {

// The bytes of a field, without a copy: the tests made on every header read.
std::string_view FieldView(const Block& block, HeaderField field) {
  // The view points into the block, so it must not outlive it.
  return std::string_view(reinterpret_cast<const char*>(block.data()) + field.offset,
                          field.width);
}

}  // namespace

std::string FieldText(const Block& block, HeaderField field) {
  return std::string(reinterpret_cast<const char*>(block.data()) + field.offset,
                     field.width);
}

void SetFieldText(Block& block, HeaderField field, std::string_view text) {
  for (std::size_t i = 0; i < field.width; ++i) {
    block[field.offset + i] =
        static_cast<std::uint8_t>(i < text.size() ? text[i] : ' ');
  }
}

std::uint16_t ReadLe16(const Block& block, std::size_t offset) {
  return static_cast<std::uint16_t>(block[offset] | (block[offset + 1] << 8));
}

void WriteLe16(Block& block, std::size_t offset, std::uint16_t value) {
  block[offset] = static_cast<std::uint8_t>(value & 0xFF);
  block[offset + 1] = static_cast<std::uint8_t>(value >> 8);
}

void LongToMsbin(std::int32_t value, std::uint8_t bytes[4]) {
  if (value == 0) {
    std::fill(bytes, bytes + 4, 0);
    return;
  }
  const bool negative = value < 0;
  // The magnitude of INT32_MIN fits in 32 unsigned bits.
  const std::uint32_t m = negative ? 0u - static_cast<std::uint32_t>(value)
                                   : static_cast<std::uint32_t>(value);
  // Zero has returned above, so a set bit exists and the search for the highest one ends.
  int e = 31;
  while (((m >> e) & 1u) == 0) --e;
  const std::uint32_t rest = m - (std::uint32_t{1} << e);
  // The leading 1 is implied and dropped; the rest is aligned to 23 bits. For 1000, e is 9, rest
  // is 488 and the fraction 0x7A0000, giving the bytes 00 00 7A 8A.
  const std::uint32_t fraction = e <= 23 ? rest << (23 - e) : rest >> (e - 23);
  bytes[0] = static_cast<std::uint8_t>(fraction & 0xFF);
  bytes[1] = static_cast<std::uint8_t>((fraction >> 8) & 0xFF);
  // The sign takes the bit that the implied 1 leaves free.
  bytes[2] = static_cast<std::uint8_t>(((fraction >> 16) & 0x7F) | (negative ? 0x80 : 0));
  bytes[3] = static_cast<std::uint8_t>(129 + e);
}

std::int32_t MsbinToLong(const std::uint8_t bytes[4]) {
  if (bytes[3] == 0) return 0;
  const int e = bytes[3] - 129;
  // A magnitude below 1 truncates to zero.
  if (e < 0) return 0;
  if (e >= 31) {
    // 2^31 or more has no 32-bit value; INT32_MIN is 2^31 negated, the
    // nearest value, and no block or record number.
    return std::numeric_limits<std::int32_t>::min();
  }
  const std::uint32_t mantissa = (std::uint32_t{1} << 23) | bytes[0] |
                                 (std::uint32_t{bytes[1]} << 8) |
                                 (std::uint32_t{bytes[2] & 0x7Fu} << 16);
  // With e at most 30 the result stays below 2^31, so neither the cast nor the negation can
  // overflow. The right shift drops the fraction before the sign is applied, which truncates
  // toward zero.
  const std::uint32_t magnitude = e >= 23 ? mantissa << (e - 23) : mantissa >> (23 - e);
  const auto value = static_cast<std::int32_t>(magnitude);
  return (bytes[2] & 0x80) ? -value : value;
}

NdxRecord MakeNdxRecord(std::int32_t block_number) {
  NdxRecord record{};
  LongToMsbin(block_number, record.data());
  record[4] = 0;
  return record;
}

void AppendNdxRecord(std::string& records, std::int32_t block_number) {
  const NdxRecord record = MakeNdxRecord(block_number);
  records.append(reinterpret_cast<const char*>(record.data()), record.size());
}

std::int32_t NdxBlockNumber(const NdxRecord& record) { return MsbinToLong(record.data()); }

namespace {

constexpr std::string_view kNotice =
    "Created By Tarnway. Rolling QWK message base; blocks follow in conference order.";
constexpr std::size_t kNoticeLength = 82;
// A longer notice would run into the zero bytes after the padding.
static_assert(kNotice.size() <= kNoticeLength);

}  // namespace

Block ProducerNoticeBlock() {
  Block block{};
  std::fill_n(block.begin(), kNoticeLength, static_cast<std::uint8_t>(' '));
  std::copy(kNotice.begin(), kNotice.end(), block.begin());
  return block;
}

std::int32_t HeaderBlockCount(const MsgHeader& header) {
  // TextToInt ignores the blanks around the number.
  return TextToInt(FieldView(header, msg_header::kBlockCount));
}

bool HeaderIsValid(const MsgHeader& header) {
  if (FieldView(header, msg_header::kDate).find('-') == std::string_view::npos) return false;
  if (FieldView(header, msg_header::kTime).find(':') == std::string_view::npos) return false;
  // The count includes the header itself, so 2 means a header and one text block.
  return HeaderBlockCount(header) >= 2;
}

}  // namespace tarnway
