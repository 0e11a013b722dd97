/*
 * Decides from the leading bytes of a file which archiver format it holds, and puts into words why
 * an archive cannot be unpacked. ProbeArchive does the file work and records either a failed
 * outcome or the kind that KindOf matched; DetectArchiveKind drops the reason and keeps the kind,
 * which stays kUnknown after a failure. WhyNoUnpacker looks at the outcome first and at the kind
 * only after kRead.
 */
#include "archive/archive_kind.h"

#include <cstdint>
#include <memory>

#include "common/file_helpers.h"

namespace tarnway {

namespace {

constexpr std::size_t kProbeSize = 5;
// ARJ refuses basic headers larger than this.
constexpr unsigned kMaxArjHeaderSize = 2600;

// Needs five readable bytes at b; ProbeArchive calls it only after Read has delivered that many.
ArchiveKind KindOf(const unsigned char* b) {
  if (b[0] == 0x50 && b[1] == 0x4B) return ArchiveKind::kZip;
  // The size is stored low byte first: bytes 28 0A give 40 + 10 * 256 = 2600, the largest size
  // still taken, while 29 0A give 2601 and fall through to the later marks.
  const unsigned arj_header_size = b[2] | (b[3] << 8);
  if (b[0] == 0x60 && b[1] == 0xEA && arj_header_size >= 1 &&
      arj_header_size <= kMaxArjHeaderSize) {
    return ArchiveKind::kArj;
  }
  if (b[2] == 0x2D && b[3] == 0x6C && b[4] == 0x68) return ArchiveKind::kLha;
  if (b[0] == 0x1A) return ArchiveKind::kArc;
  return ArchiveKind::kUnknown;
}

ArchiveProbe Failed(ArchiveProbe::Outcome outcome, Status error = kOk) {
  ArchiveProbe probe;
  probe.outcome = outcome;
  probe.error = error;
  return probe;
}

}  // namespace

ArchiveProbe ProbeArchive(Env& env, const std::string& archive) {
  using Outcome = ArchiveProbe::Outcome;
  std::unique_ptr<File> file;
  if (const Status status = env.fs.Open(archive, OpenMode::kRead, &file); status != kOk) {
    if (status == kFileNotFound || status == kPathNotFound) return Failed(Outcome::kMissing);
    // The file layer refuses what is not an ordinary file with 5, as it
    // refuses a file it may not read.
    bool ordinary = true;
    if (status == kAccessDenied && FileExists(env.fs, archive, &ordinary) == kOk && !ordinary) {
      return Failed(Outcome::kNotAFile);
    }
    return Failed(Outcome::kUnreadable, status);
  }
  unsigned char bytes[kProbeSize] = {};
  std::size_t have = 0;
  const Status read = file->Read(bytes, kProbeSize, &have);
  // Closing comes before either status is tested, so a failed read does not leave the file open.
  // When both calls fail, the read error is reported.
  const Status closed = file->Close();
  if (read != kOk) return Failed(Outcome::kUnreadable, read);
  if (closed != kOk) return Failed(Outcome::kUnreadable, closed);
  if (have < kProbeSize) return Failed(Outcome::kTooShort);
  ArchiveProbe probe;
  probe.kind = KindOf(bytes);
  return probe;
}

ArchiveKind DetectArchiveKind(Env& env, const std::string& archive) {
  return ProbeArchive(env, archive).kind;
}

std::string WhyNoUnpacker(const ArchiveProbe& probe) {
  using Outcome = ArchiveProbe::Outcome;
  switch (probe.outcome) {
    case Outcome::kMissing: return "the archive does not exist";
    case Outcome::kNotAFile: return "the archive is not a regular file (a directory, link or device)";
    case Outcome::kUnreadable:
      return "the archive cannot be read: " + std::string(probe.error.meaning());
    case Outcome::kTooShort: return "the archive is of no known kind (shorter than 5 bytes)";
    case Outcome::kRead: break;
  }
  switch (probe.kind) {
    case ArchiveKind::kArc: return "the archive is an ARC archive, which no unpacker takes";
    case ArchiveKind::kUnknown: return "the archive is of no known kind (not zip, ARJ or LHA)";
    case ArchiveKind::kZip:
    case ArchiveKind::kArj:
    case ArchiveKind::kLha: break;
  }
  return "the archive has an unpacker";
}

}  // namespace tarnway
