#include "run/entry.h"

#include <string>

#include "run/banner.h"

namespace tarnway {

int RunTarnway(Env& env, int argc, char** argv) {
  if (argc < 2) return 0;
  WriteBanner(env.console);

  const std::string archive = argv[1];
  const std::string work_dir = argc > 2 ? argv[2] : "";
  // The run driver takes over here:
  //   return ProcessArchive(env, archive, work_dir) & 0xFF;
  (void)archive;
  (void)work_dir;
  return 0;
}

}  // namespace tarnway
