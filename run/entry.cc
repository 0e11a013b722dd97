#include "run/entry.h"

#include <string>

#include "common/run_stop.h"
#include "run/banner.h"
#include "run/process_archive.h"

namespace tarnway {

int RunTarnway(Env& env, int argc, char** argv) {
  if (argc < 2) return 0;
  try {
    WriteBanner(env.console);
  } catch (const RunStop& stop) {
    env.console.Diagnostic("tarnway: writing the banner to the console stopped the run (exit code " +
                           std::to_string(stop.exit_code) + ")");
    throw;
  }

  const std::string archive = argv[1];
  const std::string work_dir = argc > 2 ? argv[2] : "";
  // The process keeps the low 8 bits of the status: -1 leaves as 255.
  return ProcessArchive(env, archive, work_dir) & 0xFF;
}

}  // namespace tarnway
