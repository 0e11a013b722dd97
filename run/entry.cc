#include "run/entry.h"

#include <string>

#include "run/banner.h"
#include "run/process_archive.h"

namespace tarnway {

int RunTarnway(Env& env, int argc, char** argv) {
  if (argc < 2) return 0;
  WriteBanner(env.console);

  const std::string archive = argv[1];
  const std::string work_dir = argc > 2 ? argv[2] : "";
  // The process keeps the low 8 bits of the status: -1 leaves as 255.
  return ProcessArchive(env, archive, work_dir) & 0xFF;
}

}  // namespace tarnway
