// The generated packets and bases the benchmark runs on, dated from the
// host's clock so that the tool's age rules see them as fresh.
#pragma once

#include <cstdint>
#include <string>

#include "msgbase/testing/qwk_generator.h"

namespace tarnway::bench {

inline constexpr const char* kBbsId = "DEMO";
inline constexpr const char* kUser = "JOHN SMITH";
inline constexpr const char* kPacketTime = "21:30:45";
inline constexpr const char* kOldRepliesKey = "5000";

// The local date `days_ago` days before now, as MM-DD-YYYY.
std::string DateDaysAgo(int days_ago);

struct DataSize {
  std::int64_t messages = 0;   // or
  std::int64_t megabytes = 0;  // for a base: the size of its MESSAGES.DAT
  int conferences = 20;
  PacketLayout layout = PacketLayout::kGrouped;  // a packet's
};

// "grouped", "interleaved", "reverse".
const char* LayoutName(PacketLayout layout);

// A new packet dated today, with its plain QWK names (MESSAGES.DAT,
// NNN.NDX, PERSONAL.NDX, CONTROL.DAT, ...), bulletins and a new-files list.
GenSummary MakePacket(const std::string& dir, const DataSize& size);

// A stored base as fourteen daily imports up to yesterday have left it.
GenSummary MakeBase(const std::string& dir, const DataSize& size);

}  // namespace tarnway::bench
