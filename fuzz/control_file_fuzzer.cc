// CONTROL.DAT as a packet may carry it, read and rewritten with the
// old-replies conference. Input: CONTROL.DAT, then optionally the BBS's
// settings file.
#include <cstddef>
#include <cstdint>

#include "common/packet_names.h"
#include "common/text.h"
#include "fuzz/fuzz_input.h"
#include "msgbase/control_file.h"
#include "platform/testing/test_env.h"
#include "platform/ascii_case.h"

namespace tarnway::fuzz {
namespace {

void Run(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::string> files = SplitFiles(data, size, 2);
  TestEnv t;
  t.fs.AddDirectory("pk/");
  t.fs.AddDirectory("w/");
  t.fs.WriteFile("w/CONTROL.DAT", files[0]);

  PacketInfo packet;
  BbsSettings settings;
  if (files.size() > 1) {
    // Read when the control file names the BBS "FUZZ", as the seeds do.
    t.fs.WriteFile("pk/FUZZ.SET", files[1]);
  }
  const Status status = ReadControlFile(t.env, "pk/", "w/", packet, settings);
  if (status != kOk) return;

  Check(IsSafeBbsId(packet.BbsId), "an accepted BBS id names a plain file");
  Check(packet.BbsId.size() <= 8 && packet.UserName.size() <= 25 &&
            packet.PacketDate.size() <= 10 && packet.WelcomeFile.size() <= 12 &&
            packet.NewsFile.size() <= 12 && packet.GoodbyeFile.size() <= 12,
        "PacketInfo fields keep their lengths");
  // Nothing but the settings file lands beside the packet.
  for (const std::string& name : t.fs.List("pk/")) {
    std::string upper = name;
    UpperCase(upper);
    std::string expected = packet.BbsId + ".SET";
    UpperCase(expected);
    Check(upper == expected || upper == "FUZZ.SET",
          "only the settings file is written beside the packet");
  }
  Check(!t.fs.Exists("w/CONTROL.TMP"), "the rewrite takes CONTROL.DAT's place");

  // The rewritten file reads back with the same header values and one
  // conference more (the old-replies conference), unless that passes the
  // 16-bit conference count.
  PacketInfo again;
  BbsSettings settings_again;
  const Status second = ReadControlFile(t.env, "pk/", "w/", again, settings_again);
  if (packet.ConfCount >= 65536) {
    Check(second == kInvalidData || second == kOk, "re-reading a full conference list");
    return;
  }
  Check(second == kOk, "the rewritten CONTROL.DAT reads again");
  Check(again.BbsId == packet.BbsId && again.UserName == packet.UserName &&
            again.PacketDate == packet.PacketDate && again.PacketTime == packet.PacketTime &&
            again.BbsName == packet.BbsName,
        "the rewrite keeps the header lines");
  if (packet.ConfCount > 0) {
    Check(again.ConfCount == packet.ConfCount + 1, "the rewrite adds one conference");
  }
}

}  // namespace
}  // namespace tarnway::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return tarnway::fuzz::RunInput(tarnway::fuzz::Run, data, size);
}
