// The process entry: the real host, then the run.
#include "platform/posix_console.h"
#include "platform/posix_host.h"
#include "platform/posix_process_setup.h"
#include "run/entry.h"

int main(int argc, char** argv) {
  // Before the host opens anything, so that nothing takes a standard number.
  tarnway::PreparePosixProcess();
  tarnway::PosixHost host;
  return tarnway::RunTarnway(host.env, argc, argv, tarnway::WriteStandardOutput);
}
