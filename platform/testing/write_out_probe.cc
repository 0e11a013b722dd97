// Writes FILE (1 MiB) through the host's file layer, starts writing it out,
// reads it back while the disk writes, and puts it down: the exit code is
// the status of that last step. Tests run it under strace with one call of
// the writing failed, to see which step reports it.
#include <cstdio>
#include <memory>
#include <vector>

#include "platform/posix_file_system.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: write_out_probe FILE\n");
    return 2;
  }
  tarnway::PosixFileSystem fs;
  std::unique_ptr<tarnway::File> file;
  std::vector<char> data(1 << 20, 'w');
  if (fs.Open(argv[1], tarnway::OpenMode::kCreate, &file) != tarnway::kOk ||
      file->Write(data.data(), data.size()) != tarnway::kOk) {
    return 1;
  }
  file->StartWriteOut();
  std::size_t got = 0;
  if (file->Seek(0) != tarnway::kOk || file->Read(data.data(), data.size(), &got) != tarnway::kOk ||
      got != data.size()) {
    return 1;
  }
  const tarnway::Status synced = file->Sync();
  if (file->Close() != tarnway::kOk) return 1;
  return synced.code();
}
