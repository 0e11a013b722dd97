// The QWK message base records: 128-byte blocks of MESSAGES.DAT, the message
// header that starts each message, the 5-byte index record and the MSBIN
// single-precision number that index records hold. Layouts are byte offsets;
// nothing depends on struct padding or host byte order.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tarnway {

inline constexpr std::size_t kBlockSize = 128;
inline constexpr std::size_t kNdxRecordSize = 5;

using Block = std::array<std::uint8_t, kBlockSize>;
using MsgHeader = Block;  // a block read as the header of a message
using NdxRecord = std::array<std::uint8_t, kNdxRecordSize>;

// A fixed-width field of the message header.
struct HeaderField {
  std::size_t offset;
  std::size_t width;
};

namespace msg_header {
inline constexpr HeaderField kStatus{0, 1};
inline constexpr HeaderField kMsgNumber{1, 7};
inline constexpr HeaderField kDate{8, 8};        // MM-DD-YY
inline constexpr HeaderField kTime{16, 5};       // HH:MM
inline constexpr HeaderField kTo{21, 25};
inline constexpr HeaderField kFrom{46, 25};
inline constexpr HeaderField kSubject{71, 25};
inline constexpr HeaderField kPassword{96, 12};
inline constexpr HeaderField kRefNumber{108, 8};
inline constexpr HeaderField kBlockCount{116, 6};  // decimal text
inline constexpr HeaderField kActive{122, 1};
inline constexpr HeaderField kConfNumber{123, 2};     // 16-bit little-endian
inline constexpr HeaderField kLogicalNumber{125, 2};  // 16-bit little-endian
inline constexpr HeaderField kNetTag{127, 1};
static_assert(kNetTag.offset + kNetTag.width == kBlockSize);
}  // namespace msg_header

// The field's bytes as a text of exactly its width.
std::string FieldText(const Block& block, HeaderField field);
// Writes `text` into the field: cut to its width, filled with blanks.
void SetFieldText(Block& block, HeaderField field, std::string_view text);

std::uint16_t ReadLe16(const Block& block, std::size_t offset);
void WriteLe16(Block& block, std::size_t offset, std::uint16_t value);

// MSBIN conversion. Magnitudes from 2^24 keep their 24 highest bits.
void LongToMsbin(std::int32_t value, std::uint8_t bytes[4]);
// Truncates toward zero. A magnitude of 2^31 or more (only a damaged index
// holds one) gives INT32_MIN, a value no block number can have.
std::int32_t MsbinToLong(const std::uint8_t bytes[4]);

NdxRecord MakeNdxRecord(std::int32_t block_number);
// Appends the index record of `block_number` to `records`, the bytes of an
// index written in one piece.
void AppendNdxRecord(std::string& records, std::int32_t block_number);
std::int32_t NdxBlockNumber(const NdxRecord& record);

// Block 1 of every MESSAGES.DAT the tool starts: 82 characters of producer
// notice beginning "Created By Tarnway.", blank-padded, then 46 zero bytes.
// Readers skip block 1 of a message file, so no message may stand there.
Block ProducerNoticeBlock();

// The number held in BlockCount (blanks around it ignored; 0 when not a number).
std::int32_t HeaderBlockCount(const MsgHeader& header);
// Date holds a "-", Time a ":", and BlockCount is 2 or more.
bool HeaderIsValid(const MsgHeader& header);

}  // namespace tarnway
