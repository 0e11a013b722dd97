// The list of packets a stored base holds (TARNWAY.IMP) as a stored base may
// carry it, and the fingerprint a packet is listed by. Input: TARNWAY.IMP,
// then the packet's MESSAGES.DAT and CONTROL.DAT (either absent: no file).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "msgbase/imported_packets.h"
#include "msgbase/testing/packet_fingerprint.h"
#include "platform/testing/test_env.h"

namespace tarnway::fuzz {
namespace {

// Stops the run unless the packet can be read and its fingerprint has the right form, so the
// comparisons in Run work on well-formed values.
std::string Fingerprint(TestEnv& t, const std::string& dir) {
  std::string fingerprint;
  Check(PacketFingerprint(t.fs, dir, &fingerprint) == kOk, "a packet in memory can be read");
  Check(fingerprint.size() == 64 &&
            fingerprint.find_first_not_of("0123456789abcdef") == std::string::npos,
        "a fingerprint is 64 hexadecimal digits");
  return fingerprint;
}

void Run(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::string> parts = SplitFiles(data, size, 3);
  TestEnv t;
  for (const char* dir : {"w/", "p/", "q/"}) t.fs.AddDirectory(dir);
  // parts[0] exists even for empty input, since SplitFiles returns at least one part. The bytes
  // are arbitrary, so Read has to cope with lines that are no entries.
  t.fs.WriteFile(std::string("w/") + kImportedPacketsFile, parts[0]);

  ImportedPackets list;
  Check(list.Read(t.fs, "w/") == kOk, "a list in memory can be read");
  Check(list.size() <= kImportedPacketsKept, "the list keeps at most its number of entries");
  Check(list.Write(t.fs, "w/") == kOk, "the list can be written");
  const std::string written = t.fs.ReadFile(std::string("w/") + kImportedPacketsFile);
  ImportedPackets again;
  // Reading may drop what it can't use, but one round settles the list: what Write puts out, Read
  // takes back in full and Write repeats byte for byte.
  Check(again.Read(t.fs, "w/") == kOk && again.size() == list.size(),
        "a written list reads back whole");
  Check(again.Write(t.fs, "w/") == kOk &&
            t.fs.ReadFile(std::string("w/") + kImportedPacketsFile) == written,
        "a written list writes back the same");

  // The packet's fingerprint, taken twice and of the same bytes framed
  // otherwise.
  if (parts.size() > 1) t.fs.WriteFile("p/MESSAGES.DAT", parts[1]);
  if (parts.size() > 2) t.fs.WriteFile("p/CONTROL.DAT", parts[2]);
  const std::string fingerprint = Fingerprint(t, "p/");
  Check(Fingerprint(t, "p/") == fingerprint, "a packet gives the same fingerprint every time");
  // With "AB" and "CD" as the two files, q/ gets "ABC" and "D". Joined, the bytes are the same, so
  // a fingerprint of the plain concatenation would fail here. An empty CONTROL.DAT has no byte to
  // move.
  if (parts.size() > 2 && !parts[2].empty()) {
    t.fs.WriteFile("q/MESSAGES.DAT", parts[1] + parts[2].substr(0, 1));
    t.fs.WriteFile("q/CONTROL.DAT", parts[2].substr(1));
    Check(Fingerprint(t, "q/") != fingerprint,
          "moving bytes from one file to the other changes the fingerprint");
  }

  // The input may already have filled the list, so this also covers adding to a full one: the new
  // entry must be held without the size passing kImportedPacketsKept.
  list.Add(fingerprint, "03-05-1994");
  Check(list.Holds(fingerprint) && list.size() <= kImportedPacketsKept,
        "an added packet is held, the oldest going first");
  Check(list.Write(t.fs, "w/") == kOk, "the list can be written");
  ImportedPackets stored;
  Check(stored.Read(t.fs, "w/") == kOk && stored.Holds(fingerprint) &&
            stored.size() == list.size(),
        "an added packet is held by the stored list");
}

}  // namespace
}  // namespace tarnway::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return tarnway::fuzz::RunInput(tarnway::fuzz::Run, data, size);
}
