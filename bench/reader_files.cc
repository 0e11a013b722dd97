/*
 * Reads the block numbers out of the indexes in one pass, collecting marks and blocks in memory,
 * then writes both files from them.
 */
#include "bench/reader_files.h"

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "bench/data_set.h"
#include "bench/plain_files.h"
#include "msgbase/records.h"
#include "platform/wildcard.h"

namespace tarnway::bench {

void AddReaderFiles(const std::string& dir) {
  std::string marks;
  // A block listed by two indexes gets one header section but two marks; the set also puts the
  // sections in ascending order.
  std::set<std::int32_t> blocks;
  for (const std::string& name : FileNames(dir)) {
    if (!WildcardMatch("*.NDX", name)) continue;
    std::ifstream in(dir + "/" + name, std::ios::binary);
    const std::string records((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // An incomplete record at the end is ignored.
    for (std::size_t at = 0; at + kNdxRecordSize <= records.size(); at += kNdxRecordSize) {
      blocks.insert(MsbinToLong(reinterpret_cast<const std::uint8_t*>(records.data() + at)));
      marks += static_cast<char>(marks.size() % 2);
    }
  }
  std::ofstream red(dir + "/" + kBbsId + ".RED", std::ios::binary);
  red << marks;
  std::ofstream headers(dir + "/HEADERS.DAT", std::ios::binary);
  char key[32];
  for (const std::int32_t block : blocks) {
    // Block numbers count from 1, offsets from 0: with 128-byte blocks, block 3 gives [100].
    std::snprintf(key, sizeof key, "[%llx]\r\n",
                  static_cast<unsigned long long>(block - 1) * kBlockSize);
    headers << key << "Subject: a subject longer than the 25 characters of the header, "
            << block << "\r\nMessage-ID: <" << block << "@bench.example>\r\n";
  }
  // Closing flushes the buffers, so a late write error still shows in the check below.
  red.close();
  headers.close();
  if (!red || !headers) Die("the reader's files could not be written in " + dir);
}

}  // namespace tarnway::bench
