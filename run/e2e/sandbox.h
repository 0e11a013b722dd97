// Whole runs of the tarnway binary, for end-to-end tests. A Sandbox is one
// temporary directory holding:
//   bin/tarnway   a copy of the built executable, beside the test's programs
//   config/       the user's configuration directory of its runs
//                 (XDG_CONFIG_HOME), with tarnway/tarnway.CFG, the default
//                 file until a test writes its own
//   down/         the packet directory: packets, BBSID.TWY, BBSID.SET
//   work/         the work directory the reader would hand over
// plus whatever a test adds. Packets are built with the fixture builder and
// packed by the real zip or arj; the tool runs with its date set by
// libfaketime, on a pseudo-terminal or on pipes in a session of its own.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "config/arc_config.h"
#include "config/bbs_settings.h"
#include "msgbase/testing/packet_builder.h"
#include "platform/testing/temp_dir.h"

namespace tarnway::e2e {

inline constexpr const char* kFakeTimeLibrary =
    "/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1";

// How a run's questions are answered.
struct Answer {
  std::string question;  // text that must appear on the console first
  std::string keys;      // then sent to the terminal
};

struct RunOptions {
  std::vector<std::string> args;   // argv[1] onward
  std::string date = "2026-03-05 12:00:00";
  // On a pseudo-terminal the answers are given one by one as their questions
  // appear. On pipes `keys` is standard input, which then ends.
  bool pty = false;
  std::vector<Answer> answers;
  std::string keys;
  std::string cwd;                        // "" = the sandbox's work directory
  std::vector<std::string> extra_env;     // "NAME=value"
  std::chrono::milliseconds timeout = std::chrono::seconds(30);
};

struct RunResult {
  int exit_code = -1;  // -1: killed, or did not end in time
  std::string console;
  std::string err;
  bool answered = true;  // every question of the options appeared
};

// Text of one run for failure messages.
std::string Describe(const RunResult& run);

class Sandbox {
 public:
  Sandbox();
  ~Sandbox();
  Sandbox(const Sandbox&) = delete;
  Sandbox& operator=(const Sandbox&) = delete;

  // Every directory text ends in "/".
  const std::string& root() const { return root_; }
  std::string bin() const { return root_ + "bin/"; }
  std::string down() const { return root_ + "down/"; }
  std::string work() const { return root_ + "work/"; }
  std::string tool() const { return bin() + "tarnway"; }
  std::string config_home() const { return root_ + "config/"; }
  std::string config_path() const { return config_home() + "tarnway/tarnway.CFG"; }

  // Makes root() + name + "/" (and its parents) and returns it.
  std::string MakeDir(const std::string& name);
  // Removes the work directory's contents, as a reader does between packets.
  void ClearWork();

  // The 14-line configuration file with these values.
  void WriteConfig(const ArcConfig& config);
  // The 36-line settings file down() + bbs + ".SET".
  void WriteSettings(const std::string& bbs, const BbsSettings& settings);
  // The settings file as the tool reads it back.
  BbsSettings ReadSettings(const std::string& bbs);

  // Writes the files into a fresh directory and packs them with zip (or arj)
  // into `path`, replacing an archive of that name. Returns `path`.
  std::string MakeZip(const std::vector<ExtraFile>& files, const std::string& path);
  std::string MakeZipPacket(const PacketBuilder& packet, const std::string& path);
  std::string MakeArjPacket(const PacketBuilder& packet, const std::string& path);

  RunResult Run(const RunOptions& options);
  // A run on pipes with standard input at its end: every question is "N".
  RunResult Run(std::vector<std::string> args, std::string date = "2026-03-05 12:00:00");

 private:
  std::string StageFiles(const std::vector<ExtraFile>& files);

  TempDir temp_;
  std::string root_;
  int stages_ = 0;
};

// --- Files on the host ---
std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& content);
bool Exists(const std::string& path);
// Bare names of the directory's entries, sorted.
std::vector<std::string> ListDir(const std::string& dir);
// Sets the file's modification time to local midnight of "YYYY-MM-DD" plus
// `hours`.
void SetModified(const std::string& path, const std::string& date, int hours = 12);

// --- Programs ---
struct ProgramRun {
  int exit_code = -1;
  std::string output;  // standard output and error together
};
// Runs the program (found on PATH) in `cwd` with `input` as its standard
// input, and waits for it.
ProgramRun RunProgram(const std::vector<std::string>& argv, const std::string& cwd = "",
                      const std::string& input = "");
bool ProgramAvailable(const std::string& name);
// The names an archive holds, sorted and upper-cased, as unzip lists them.
std::vector<std::string> ZipNames(const std::string& archive);
// Unpacks a zip archive into a fresh directory `dir`.
void Unzip(const std::string& archive, const std::string& dir);

// --- The message base as a reader sees it ---
// One line per message the index lists, in index order: "SUBJECT/FROM/TO/DATE"
// with each field trimmed. A record that points outside MESSAGES.DAT gives
// "<block N outside>".
std::vector<std::string> IndexedMessages(const std::string& dir, const std::string& index);
// Every message header of MESSAGES.DAT in block order, found by walking the
// BlockCount chain from `first_block` (1-based), as "SUBJECT".
std::vector<std::string> StoredSubjects(const std::string& dir, int first_block);
// The lines of a text file, line ends removed.
std::vector<std::string> TextLines(const std::string& path);
// How often `text` occurs in `in`.
int Count(const std::string& in, const std::string& text);

}  // namespace tarnway::e2e
