#include "archive/archive_kind.h"

#include <cstdint>
#include <memory>

namespace tarnway {

namespace {

constexpr std::size_t kProbeSize = 5;
// ARJ refuses basic headers larger than this.
constexpr unsigned kMaxArjHeaderSize = 2600;

// Reads exactly `n` bytes, however the file hands them out.
bool ReadExactly(File& file, unsigned char* buf, std::size_t n) {
  std::size_t have = 0;
  while (have < n) {
    std::size_t got = 0;
    if (file.Read(buf + have, n - have, &got) != kOk || got == 0) return false;
    have += got;
  }
  return true;
}

ArchiveKind KindOf(const unsigned char* b) {
  if (b[0] == 0x50 && b[1] == 0x4B) return ArchiveKind::kZip;
  const unsigned arj_header_size = b[2] | (b[3] << 8);
  if (b[0] == 0x60 && b[1] == 0xEA && arj_header_size >= 1 &&
      arj_header_size <= kMaxArjHeaderSize) {
    return ArchiveKind::kArj;
  }
  if (b[2] == 0x2D && b[3] == 0x6C && b[4] == 0x68) return ArchiveKind::kLha;
  if (b[0] == 0x1A) return ArchiveKind::kArc;
  return ArchiveKind::kUnknown;
}

}  // namespace

ArchiveKind DetectArchiveKind(Env& env, const std::string& archive) {
  std::unique_ptr<File> file;
  // Opened for reading and writing, as every file the tool opens.
  if (env.fs.Open(archive, OpenMode::kReadWrite, &file) != kOk) {
    return ArchiveKind::kUnknown;
  }
  unsigned char probe[kProbeSize] = {};
  const bool read = ReadExactly(*file, probe, kProbeSize);
  const bool closed = file->Close() == kOk;
  if (!read || !closed) return ArchiveKind::kUnknown;
  return KindOf(probe);
}

}  // namespace tarnway
