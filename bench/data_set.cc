/*
 * Generates the benchmark's packets and bases by filling in generator options and writing the
 * result into an emptied directory. MakePacket and MakeBase start from the same common options,
 * add their own date, amounts and seed, and end in Write, which picks the generator and stops the
 * benchmark on failure. The base is dated a day before the packet.
 */
#include "bench/data_set.h"

#include <ctime>
#include <cstdio>

#include "bench/plain_files.h"
#include "platform/posix_file_system.h"

namespace tarnway::bench {

namespace {

GenOptions Options(const DataSize& size) {
  GenOptions o;
  o.messages = size.messages;
  o.megabytes = size.megabytes;
  o.conferences = size.conferences;
  o.user = kUser;
  o.bbs = kBbsId;
  o.time = kPacketTime;
  o.old_replies = kOldRepliesKey;
  return o;
}

// Deletes whatever `dir` held before, so it must be a directory the benchmark may lose.
GenSummary Write(bool packet, const std::string& dir, const GenOptions& options) {
  FreshDirectory(dir);
  PosixFileSystem fs;
  GenSummary summary;
  const std::string prefix = dir + "/";
  const Status status = packet ? WritePacket(fs, prefix, options, &summary)
                               : WriteBase(fs, prefix, options, &summary);
  if (status != kOk) Die("generating into " + dir + " failed with error " + std::to_string(status.code()));
  return summary;
}

}  // namespace

std::string DateDaysAgo(int days_ago) {
  // Noon today, so that stepping back whole days never meets a change of
  // daylight saving time at midnight.
  std::time_t now = std::time(nullptr);
  std::tm local {};
  localtime_r(&now, &local);
  local.tm_hour = 12;
  local.tm_min = 0;
  local.tm_sec = 0;
  // May drop to zero or below, which mktime carries into the earlier month: on 1 March, one day
  // back is day 0, the last of February.
  local.tm_mday -= days_ago;
  // Makes mktime work out whether daylight saving time held on that date, instead of carrying over
  // today's flag.
  local.tm_isdst = -1;
  const std::time_t then = std::mktime(&local);
  localtime_r(&then, &local);
  char text[48];
  std::snprintf(text, sizeof text, "%02d-%02d-%04d", local.tm_mon + 1, local.tm_mday,
                local.tm_year + 1900);
  return text;
}

const char* LayoutName(PacketLayout layout) {
  switch (layout) {
    case PacketLayout::kInterleaved: return "interleaved";
    case PacketLayout::kReverse: return "reverse";
    default: return "grouped";
  }
}

GenSummary MakePacket(const std::string& dir, const DataSize& size) {
  GenOptions o = Options(size);
  o.layout = size.layout;
  o.date = DateDaysAgo(0);
  o.newfiles = 300;
  o.bulletins = 3;
  o.seed = 8;
  return Write(true, dir, o);
}

GenSummary MakeBase(const std::string& dir, const DataSize& size) {
  GenOptions o = Options(size);
  o.date = DateDaysAgo(1);
  o.days = 14;
  o.newfiles = 300;
  o.seed = 80;
  return Write(false, dir, o);
}

}  // namespace tarnway::bench
