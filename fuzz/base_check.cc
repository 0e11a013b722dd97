/*
 * Checks the state that an import, a repack or a whole run leaves in memory. The message base is
 * checked from its indexes inwards, each record leading to a header and from there to the
 * message's extent. The packet directory is compared with a snapshot taken before the run, in
 * which files are matched by upper-case name.
 */
#include "fuzz/base_check.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <vector>

#include "common/text.h"
#include "fuzz/fuzz_input.h"
#include "msgbase/records.h"
#include "platform/ascii_case.h"
#include "platform/file_system.h"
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
      // Names that differ only in case share one key, and the one listed last supplies the bytes.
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
      // Blocks are numbered from 1, so with 10 blocks the valid range is 2 to 10, and block 2
      // starts kBlockSize bytes into the file.
      Check(block >= 2 && block <= blocks, "an index record names a block of MESSAGES.DAT");
      MsgHeader header;
      std::memcpy(header.data(), messages.data() + (block - 1) * kBlockSize, kBlockSize);
      Check(HeaderIsValid(header), "an index record names a valid header");
      // The count includes the header's own block, hence the -1: a message of 3 blocks at block 5
      // ends at block 7.
      Check(block + HeaderBlockCount(header) - 1 <= blocks,
            "an indexed message lies wholly inside MESSAGES.DAT");
    }
  }
}

std::map<std::string, std::string> FilesByName(const MemoryFileSystem& fs, const std::string& dir) {
  std::map<std::string, std::string> files;
  for (const std::string& name : fs.List(dir)) files[UpperCased(name)] = fs.ReadFile(dir + name);
  return files;
}

void CheckRunLeftNoDirectoryOrLock(MemoryFileSystem& fs, const std::string& dir) {
  std::vector<DirectoryEntry> entries;
  if (fs.ListDirectory(dir, &entries) == kOk) {
    for (const DirectoryEntry& entry : entries) {
      if (entry.directory) Fail("the run's own directory is left beside the packet");
    }
  }
  for (const std::string& name : fs.List(dir)) {
    // The lock file itself may stay behind; what counts is that nobody holds it.
    if (UpperCased(name).ends_with(".LCK")) {
      Check(!fs.LockHeld(dir + name), "the run gives up its lock");
    }
  }
}

// The keys of `before` must be upper case, as FilesByName makes them. Apart from the database
// archive, a file that was already there is accepted by name alone, without comparing its bytes.
void CheckPacketDirectoryGainedOnly(const MemoryFileSystem& fs, const std::string& dir,
                                    const std::map<std::string, std::string>& before,
                                    std::initializer_list<std::string_view> may_add,
                                    const std::string* packed) {
  for (const std::string& name : fs.List(dir)) {
    const std::string upper = UpperCased(name);
    // The last four characters, dot included, so entries of `may_add` must look like ".TWY": upper
    // case with three letters. A shorter name gives an empty extension.
    const std::string ext = upper.size() >= 4 ? upper.substr(upper.size() - 4) : "";
    const auto old = before.find(upper);
    if (ext == ".TWY") {
      const std::string bytes = fs.ReadFile(dir + name);
      // With `packed` null only the old bytes pass, so a database archive under a new name fails.
      Check((old != before.end() && bytes == old->second) || (packed != nullptr && bytes == *packed),
            "the database archive holds the old archive or the whole new one");
    } else if (old == before.end() && ext != ".LCK" &&
               std::find(may_add.begin(), may_add.end(), ext) == may_add.end()) {
      std::fprintf(stderr, "packet directory file: %s\n", name.c_str());
      Fail("the packet directory gets only the database archive, the lock and the files a run adds");
    }
  }
}

}  // namespace tarnway::fuzz
