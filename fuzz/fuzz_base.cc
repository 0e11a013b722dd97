/*
 * Builds the fixed starting data of several fuzz targets: a base with a notice block and three
 * messages, packet values under the same user name, and default settings with two fields replaced.
 * Nothing is kept between calls; the caller's TestEnv holds the files.
 */
#include "fuzz/fuzz_base.h"

#include "msgbase/testing/packet_builder.h"

namespace tarnway::fuzz {

void WriteSmallBase(TestEnv& t, const std::string& dir) {
  BaseBuilder base;
  base.UserName("JOHN SMITH")
      .LeadingBlock(RepackNoticeBlock("Created By Tarnway."))
      .Message({.conference = 1, .to = "ALL", .date = "03-01-94", .body = "First"})
      .Message({.conference = 2, .to = "JOHN SMITH", .date = "03-02-94",
                .body = std::string(300, 'x')})
      .Message({.conference = 1, .from = "JOHN SMITH", .date = "02-01-94", .body = "Old"});
  base.WriteTo(t.fs, dir).IgnoreError();
}

PacketInfo FuzzPacketInfo() {
  PacketInfo packet;
  packet.BbsId = "FUZZ";
  packet.UserName = "JOHN SMITH";
  packet.PacketDate = "03-05-1994";
  packet.PacketTime = "21:30:45";
  return packet;
}

BbsSettings FuzzSettings(TestEnv& t, const std::string& rules) {
  BbsSettings settings = DefaultBbsSettings(t.clock);
  // Cut to 255 characters, the length settings_fuzzer also checks after a read.
  settings.ExtraConfRules = rules.substr(0, 255);
  settings.StampNewMsgs = 'C';
  return settings;
}

}  // namespace tarnway::fuzz
