// Running the programs the benchmark compares: the tarnway binary and the
// archivers. A program runs in a session of its own (so that it has no
// controlling terminal and its console text goes to standard output), with
// standard input from /dev/null and standard output and error appended to a
// log file.
#pragma once

#include <string>
#include <vector>

namespace tarnway::bench {

struct ProgramRun {
  bool started = false;
  int exit_code = -1;    // -1 when the program did not end by itself
  double seconds = 0;    // wall time from the start to the end
  long peak_kib = 0;     // the program's own peak resident set (RunMeasuringPeak)
};

// `argv[0]` is the program: a path, or a name looked for on PATH.
ProgramRun RunProgram(const std::vector<std::string>& argv, const std::string& log,
                      const std::vector<std::string>& extra_environment = {});

// As RunProgram, and reads the program's own high-water mark of resident
// memory (VmHWM) as it exits. The programs it starts in turn are not
// counted: they are separate processes with memory of their own.
ProgramRun RunMeasuringPeak(const std::vector<std::string>& argv, const std::string& log);

// Runs the commands one after another; the time is that of the whole
// sequence, and it stops at the first that fails.
ProgramRun RunSequence(const std::vector<std::vector<std::string>>& commands,
                       const std::string& log);

// The full path of a program found on PATH; "" when there is none.
std::string FindOnPath(const std::string& name);

}  // namespace tarnway::bench
