// base_digest: lists the messages a stored message base holds, one line per
// index record: the index's conference key and a hash of the message's bytes
// (header and text blocks). The sweeps compare these lists between runs: a
// base that lost a message lacks one of the lines of an uninterrupted run,
// a packet imported twice shows lines twice.
//
//   base_digest DIR/      (the unpacked database: MESSAGES.DAT and *.NDX)
//
// Exits 1 when an index record names no whole, valid message.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "common/text.h"
#include "msgbase/records.h"
#include "platform/posix_file_system.h"
#include "platform/ascii_case.h"

namespace {

using tarnway::File;
using tarnway::OpenMode;

bool ReadWhole(tarnway::FileSystem& fs, const std::string& path, std::string* data) {
  std::unique_ptr<File> file;
  if (fs.Open(path, OpenMode::kRead, &file) != tarnway::kOk) return false;
  data->clear();
  char buffer[65536];
  std::size_t got = 0;
  while (file->Read(buffer, sizeof buffer, &got) == tarnway::kOk && got > 0) {
    data->append(buffer, got);
  }
  return file->Close() == tarnway::kOk;
}

std::uint64_t Fnv1a(const char* data, std::size_t size) {
  std::uint64_t hash = 14695981039346656037ull;
  for (std::size_t i = 0; i < size; ++i) {
    hash ^= static_cast<unsigned char>(data[i]);
    hash *= 1099511628211ull;
  }
  return hash;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: base_digest DIR/\n");
    return 2;
  }
  std::string dir = argv[1];
  if (!dir.empty() && dir.back() != '/') dir += '/';
  tarnway::PosixFileSystem fs;
  std::string messages;
  if (!ReadWhole(fs, dir + "MESSAGES.DAT", &messages)) messages.clear();
  const std::int64_t blocks = static_cast<std::int64_t>(messages.size() / tarnway::kBlockSize);

  int status = 0;
  std::vector<std::string> indexes;
  if (fs.Find(dir + "*.NDX", &indexes) != tarnway::kOk) {
    std::fprintf(stderr, "base_digest: cannot search %s\n", dir.c_str());
    return 1;
  }
  for (const std::string& name : indexes) {
    std::string index;
    if (!ReadWhole(fs, dir + name, &index)) {
      std::fprintf(stderr, "base_digest: cannot read %s\n", name.c_str());
      status = 1;
      continue;
    }
    std::string key = name.substr(0, name.find('.'));
    tarnway::UpperCase(key);
    for (std::size_t at = 0; at + tarnway::kNdxRecordSize <= index.size();
         at += tarnway::kNdxRecordSize) {
      tarnway::NdxRecord record;
      std::copy_n(index.data() + at, record.size(), record.begin());
      const std::int64_t block = tarnway::NdxBlockNumber(record);
      tarnway::MsgHeader header{};
      if (block >= 1 && block <= blocks) {
        std::copy_n(messages.data() + (block - 1) * tarnway::kBlockSize, header.size(),
                    header.begin());
      }
      const std::int64_t count = tarnway::HeaderBlockCount(header);
      if (block < 1 || block > blocks || !tarnway::HeaderIsValid(header) ||
          block + count - 1 > blocks) {
        std::fprintf(stderr, "base_digest: %s record %zu names no whole message (block %lld)\n",
                     name.c_str(), at / tarnway::kNdxRecordSize + 1,
                     static_cast<long long>(block));
        status = 1;
        continue;
      }
      std::printf("%s %016llx\n", key.c_str(),
                  static_cast<unsigned long long>(
                      Fnv1a(messages.data() + (block - 1) * tarnway::kBlockSize,
                            static_cast<std::size_t>(count) * tarnway::kBlockSize)));
    }
  }
  return status;
}
