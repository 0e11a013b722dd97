#include "fuzz/base_check.h"

#include <cstring>
#include <map>

#include "common/text.h"
#include "fuzz/fuzz_input.h"
#include "msgbase/records.h"
#include "platform/ascii_case.h"
#include "platform/wildcard.h"

namespace tarnway::fuzz {

std::map<std::string, std::string> IndexFiles(const MemoryFileSystem& fs,
                                              const std::string& dir) {
  std::map<std::string, std::string> indexes;
  for (const std::string& name : fs.List(dir)) {
    // What the tool's search for the indexes finds.
    if (WildcardMatch("*.NDX", name)) {
      std::string upper = name;
      UpperCase(upper);
      indexes[upper] = fs.ReadFile(dir + name);
    }
  }
  return indexes;
}

void CheckBaseIsWhole(const MemoryFileSystem& fs, const std::string& dir) {
  const std::string messages = fs.ReadFile(dir + "MESSAGES.DAT");
  Check(messages.size() % kBlockSize == 0, "MESSAGES.DAT holds whole blocks");
  const auto blocks = static_cast<std::int64_t>(messages.size() / kBlockSize);

  for (const auto& [name, bytes] : IndexFiles(fs, dir)) {
    Check(bytes.size() % kNdxRecordSize == 0, "an index holds whole records");
    for (std::size_t at = 0; at + kNdxRecordSize <= bytes.size(); at += kNdxRecordSize) {
      NdxRecord record;
      std::memcpy(record.data(), bytes.data() + at, kNdxRecordSize);
      const std::int32_t block = NdxBlockNumber(record);
      Check(block >= 2 && block <= blocks, "an index record names a block of MESSAGES.DAT");
      MsgHeader header;
      std::memcpy(header.data(), messages.data() + (block - 1) * kBlockSize, kBlockSize);
      Check(HeaderIsValid(header), "an index record names a valid header");
      Check(block + HeaderBlockCount(header) - 1 <= blocks,
            "an indexed message lies wholly inside MESSAGES.DAT");
    }
  }
}

}  // namespace tarnway::fuzz
