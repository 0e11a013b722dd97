// Telling an archive's kind from its first bytes, against the rules written
// out here a second time. Input: the archive's bytes.
#include <cstddef>
#include <cstdint>
#include <string>

#include "archive/archive_kind.h"
#include "fuzz/fuzz_input.h"
#include "platform/testing/test_env.h"

namespace tarnway::fuzz {
namespace {

// Needs at least five bytes, which Run ensures by its size test. The first rule that matches wins,
// so the order of the tests is part of what is compared with the probe.
ArchiveKind ReferenceKind(const std::string& b) {
  // Without the cast a signed char holding 0xEA would be negative and never equal 0xEA.
  const auto at = [&b](std::size_t i) { return static_cast<unsigned char>(b[i]); };
  if (at(0) == 'P' && at(1) == 'K') return ArchiveKind::kZip;
  // Low byte first: 28 0A gives 0x0A28, or 2600, the largest size still taken as ARJ; 29 0A gives
  // 2601 and falls through.
  const unsigned header = at(2) | (at(3) << 8);
  if (at(0) == 0x60 && at(1) == 0xEA && header >= 1 && header <= 2600) return ArchiveKind::kArj;
  // Bytes 60 EA followed by "-lh" end up here, since "-l" read as a size is 0x6C2D, or 27693.
  if (b.compare(2, 3, "-lh") == 0) return ArchiveKind::kLha;
  if (at(0) == 0x1A) return ArchiveKind::kArc;
  return ArchiveKind::kUnknown;
}

void Run(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  TestEnv t;
  t.fs.AddDirectory("pk/");
  t.fs.WriteFile("pk/DEMO.QWK", bytes);
  const ArchiveProbe probe = ProbeArchive(t.env, "pk/DEMO.QWK");
  if (size < 5) {
    Check(probe.outcome == ArchiveProbe::Outcome::kTooShort && probe.kind == ArchiveKind::kUnknown,
          "fewer than five bytes are of no kind");
  } else {
    Check(probe.outcome == ArchiveProbe::Outcome::kRead && probe.kind == ReferenceKind(bytes),
          "the kind is what the first five bytes say");
  }
  Check(DetectArchiveKind(t.env, "pk/DEMO.QWK") == probe.kind, "detection is the probe's kind");
  const std::string why = WhyNoUnpacker(probe);
  // An archive of kind kArc is recognised but has no unpacker, so its reason must differ from the
  // sentence below, just as for kUnknown.
  const bool unpacked = probe.kind == ArchiveKind::kZip || probe.kind == ArchiveKind::kArj ||
                        probe.kind == ArchiveKind::kLha;
  Check(!why.empty() && (why == "the archive has an unpacker") == unpacked,
        "the reason names why no unpacker takes the archive");
  Check(ProbeArchive(t.env, "pk/NONE.QWK").outcome == ArchiveProbe::Outcome::kMissing,
        "a missing archive is missing");
}

}  // namespace
}  // namespace tarnway::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return tarnway::fuzz::RunInput(tarnway::fuzz::Run, data, size);
}
