/*
 * Builds a throwaway directory tree, fills it with configuration, settings and packed archives,
 * runs the copied binary there as a child process and reads back what it left. The constructor
 * lays out the tree with a default configuration, so a test can go straight on to packing and
 * running. Archive members pass through StageFiles, which writes them to a numbered directory,
 * before RunProgram starts zip or arj on them. A failed staging, packing or settings step aborts
 * the test process, whereas a failed tool run is reported in its RunResult. The free functions
 * read files, archives and the message base for comparison.
 */
#include "run/e2e/sandbox.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <sstream>
#include <system_error>

#include "common/text.h"
#include "msgbase/records.h"
#include "platform/posix_clock.h"
#include "platform/posix_file_system.h"
#include "platform/testing/child_process.h"
#include "platform/testing/fake_console.h"
#include "platform/testing/fake_environment.h"
#include "platform/testing/host_files.h"
#include "platform/testing/recording_runner.h"

namespace tarnway::e2e {

namespace fs = std::filesystem;

namespace {

// The host's file layer with stand-ins for everything else, for writing and
// reading the tool's own files the way the tool does.
struct FileEnv {
  PosixFileSystem fs;
  PosixClock clock;
  FakeConsole console;
  RecordingRunner runner;
  FakeEnvironment environment;
  // Stays last: members are initialised in declaration order, and this initialiser uses the five
  // above.
  Env env{fs, clock, console, runner, environment};
};

// Waits until `text` appears on the child's console at or after `*from`;
// moves `*from` behind it.
bool WaitForText(ChildProcess& child, const std::string& text, std::size_t* from,
                 std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    // The search comes before the deadline check, so text that arrived during the last wait still
    // counts and a zero timeout still gets one look.
    const std::size_t at = child.console().find(text, *from);
    // Moving past the match keeps a repeated question from being answered by its first showing:
    // with "Y/N?" found at 10, the next search starts at 14.
    if (at != std::string::npos) {
      *from = at + text.size();
      return true;
    }
    if (std::chrono::steady_clock::now() >= deadline) return false;
    // Reads what the child wrote meanwhile: this text never appears.
    child.WaitForConsole("\x01\x02\x03", std::chrono::milliseconds(20));
  }
}

// Strips spaces only, not tabs or line ends. For a text of spaces alone the first search gives
// npos, which min() cuts to the size, so everything goes; the second search then gives npos, and
// npos + 1 wraps to 0, a valid position in the empty string.
std::string Trimmed(std::string text) {
  text.erase(0, std::min(text.find_first_not_of(' '), text.size()));
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

}  // namespace

std::string Describe(const RunResult& run) {
  std::ostringstream out;
  out << "exit code " << run.exit_code << (run.answered ? "" : " (a question never came)")
      << "\n--- console ---\n"
      << run.console << "\n--- standard error ---\n"
      << run.err;
  return out.str();
}

// temp_ is declared before root_, so the directory exists by the time its path is read here.
Sandbox::Sandbox() : root_(temp_.dir()) {
  for (const char* dir : {"bin", "down", "work"}) fs::create_directory(root_ + dir);
  // Must come before WriteConfig, whose file lies in this directory.
  fs::create_directories(config_home() + "tarnway");
  WriteConfig(DefaultArcConfig());
  fs::copy_file(TARNWAY_BINARY, tool());
  // Replaces the mode with read, write and execute for the owner alone, whatever the copied file
  // had.
  fs::permissions(tool(), fs::perms::owner_all);
}

Sandbox::~Sandbox() = default;

// A directory that exists already is no error, so a test may call this again for the same name.
std::string Sandbox::MakeDir(const std::string& name) {
  fs::create_directories(root_ + name);
  return root_ + name + "/";
}

void Sandbox::ClearWork() {
  // Only the entries go; the directory itself stays, ready to be the next run's current directory.
  for (const auto& entry : fs::directory_iterator(work())) fs::remove_all(entry.path());
}

void Sandbox::WriteConfig(const ArcConfig& c) {
  // A caption line precedes each of the seven values, and the order of the pairs is part of the
  // format.
  const std::string lines[] = {
      "[1] Database extension.", c.DatabaseExt,
      "[2] Dummy pack file.", c.DummyPackFile,
      "[3] zip unpacker and command line.", c.ZipUnpacker,
      "[4] Arj unpacker and command line.", c.ArjUnpacker,
      "[5] Lha unpacker and command line.", c.LhaUnpacker,
      "[6] Default packer and command line. For adding dummy file.", c.DefaultPacker,
      "[7] Database packer and command line.", c.DatabasePacker,
  };
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  WriteFile(config_path(), text);
}

void Sandbox::WriteSettings(const std::string& bbs, const BbsSettings& settings) {
  // Writes through the tool's own settings code on real files, so the format here cannot drift
  // from the tool's.
  FileEnv host;
  if (WriteBbsSettings(host.env, settings, down() + bbs + ".SET") != kOk) std::abort();
}

BbsSettings Sandbox::ReadSettings(const std::string& bbs) {
  FileEnv host;
  BbsSettings settings;
  if (ReadBbsSettings(host.env, settings, down() + bbs + ".SET") != kOk) std::abort();
  return settings;
}

std::string Sandbox::StageFiles(const std::vector<ExtraFile>& files) {
  // The counter gives stage1, stage2 and so on, so that listing the directory later finds this
  // call's files and none of an earlier archive's.
  const std::string dir = MakeDir("stage" + std::to_string(++stages_));
  PosixFileSystem host;
  for (const ExtraFile& file : files) {
    if (WriteWholeFile(host, dir + file.name, file.content, file.stamp) != kOk) std::abort();
  }
  return dir;
}

std::string Sandbox::MakeZip(const std::vector<ExtraFile>& files, const std::string& path) {
  const std::string dir = StageFiles(files);
  // zip adds to an archive that exists.
  std::error_code ignored;
  fs::remove(path, ignored);
  // -j stores bare names although the files are passed with their full paths; -X leaves out extra
  // file attributes.
  std::vector<std::string> argv = {"zip", "-jqX", path};
  // The names come sorted from ListDir, so the members are passed in name order, not in the order
  // of `files`.
  for (const std::string& name : ListDir(dir)) argv.push_back(dir + name);
  const ProgramRun zip = RunProgram(argv);
  if (zip.exit_code != 0) std::abort();
  return path;
}

std::string Sandbox::MakeZipPacket(const PacketBuilder& packet, const std::string& path) {
  return MakeZip(packet.Files(), path);
}

std::string Sandbox::MakeArjPacket(const PacketBuilder& packet, const std::string& path) {
  const std::string dir = StageFiles(packet.Files());
  std::error_code ignored;
  fs::remove(path, ignored);
  std::vector<std::string> argv = {"arj", "a", "-e", "-y", path};
  for (const std::string& name : ListDir(dir)) argv.push_back(name);
  // arj runs inside the staging directory, where the bare names resolve. A relative `path` would
  // be resolved there too, while the removal above uses this process's directory, so `path` should
  // be absolute.
  const ProgramRun arj = RunProgram(argv, dir);
  if (arj.exit_code != 0) std::abort();
  return path;
}

RunResult Sandbox::Run(const RunOptions& options) {
  const std::string cwd = options.cwd.empty() ? work() : options.cwd;
  const std::string program = tool();
  ChildProcess::Options child_options;
  child_options.pty = options.pty;
  // The environment is changed inside the child, which leaves the test process with its real clock
  // and its own variables.
  ChildProcess child(child_options, [&]() {
    if (chdir(cwd.c_str()) != 0) return 198;
    setenv("LD_PRELOAD", kFakeTimeLibrary, 1);
    // The leading @ makes the faked clock start at the date and run on from there; without it the
    // time would stand still.
    setenv("FAKETIME", ("@" + options.date).c_str(), 1);
    // The monotonic clock stays real, so that measured intervals and timeouts in the child are not
    // disturbed.
    setenv("FAKETIME_DONT_FAKE_MONOTONIC", "1", 1);
    // libfaketime also moves the times that stat() reports by the distance
    // between the real and the faked clock; file stamps must stay as stored.
    setenv("NO_FAKE_STAT", "1", 1);
    // A sanitizer build must not refuse to start behind the preloaded library.
    const char* asan = getenv("ASAN_OPTIONS");
    // Appends to the caller's options: "detect_leaks=0" becomes
    // "detect_leaks=0:verify_asan_link_order=0", while an unset or empty variable gets no leading
    // colon.
    const std::string asan_options = std::string(asan != nullptr ? asan : "") +
                                     (asan != nullptr && *asan != '\0' ? ":" : "") +
                                     "verify_asan_link_order=0";
    setenv("ASAN_OPTIONS", asan_options.c_str(), 1);
    // Keeps the run away from the configuration of the person running the tests.
    setenv("XDG_CONFIG_HOME", config_home().c_str(), 1);
    // Applied last and with overwriting on, so a test can replace any variable set above.
    for (const std::string& entry : options.extra_env) {
      // Splits at the first =, so a value may contain more: "A=b=c" sets A to "b=c".
      const std::size_t eq = entry.find('=');
      setenv(entry.substr(0, eq).c_str(), entry.substr(eq + 1).c_str(), 1);
    }
    return ExecProgram(program, options.args);
  });

  RunResult result;
  if (options.pty) {
    // Carried from answer to answer, so the questions must appear in the order listed.
    std::size_t from = 0;
    for (const Answer& answer : options.answers) {
      // Keys go out only once the question has appeared and the child waits for a key. Both waits
      // get the full timeout, so a run with several questions may last longer than
      // options.timeout.
      if (!WaitForText(child, answer.question, &from, options.timeout) ||
          !child.WaitForKeyMode(options.timeout)) {
        // The remaining answers are dropped, but the child is still finished below and its output
        // collected for the failure message.
        result.answered = false;
        break;
      }
      child.Send(answer.keys);
    }
  } else {
    // Nothing is awaited on pipes: the keys are sent ahead, and a read beyond them meets the end
    // of input.
    child.Send(options.keys);
    child.CloseInput();
  }
  const int status = child.Finish(options.timeout);
  // A child that was killed or did not finish keeps the exit code of -1.
  if (status >= 0 && WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
  result.console = child.console();
  result.err = child.err();
  return result;
}

RunResult Sandbox::Run(std::vector<std::string> args, std::string date) {
  RunOptions options;
  options.args = std::move(args);
  options.date = std::move(date);
  return Run(options);
}

// --- Files on the host ---

std::string ReadFile(const std::string& path) { return ReadHostFile(path); }

void WriteFile(const std::string& path, const std::string& content) {
  WriteHostFile(path, content);
}

bool Exists(const std::string& path) {
  std::error_code ignored;
  // The link itself is examined, not its target, so a dangling symbolic link counts as existing. A
  // path that cannot be examined counts as absent.
  return fs::exists(fs::symlink_status(path, ignored));
}

std::vector<std::string> ListDir(const std::string& dir) {
  std::vector<std::string> names;
  std::error_code error;
  // A directory that cannot be opened gives an empty list instead of an exception.
  for (const auto& entry : fs::directory_iterator(dir, error)) {
    names.push_back(entry.path().filename().string());
  }
  // Directory order is unspecified; sorting makes lists comparable.
  std::sort(names.begin(), names.end());
  return names;
}

void SetModified(const std::string& path, const std::string& date, int hours) {
  std::tm tm{};
  // struct tm counts years from 1900 and months from 0: "2026-03-05" gives 126, 2 and 5.
  tm.tm_year = std::stoi(date.substr(0, 4)) - 1900;
  tm.tm_mon = std::stoi(date.substr(5, 2)) - 1;
  tm.tm_mday = std::stoi(date.substr(8, 2));
  tm.tm_hour = hours;
  // Lets mktime work out whether daylight saving time applies on that day.
  tm.tm_isdst = -1;
  const std::time_t when = std::mktime(&tm);
  const struct timespec times[2] = {{when, 0}, {when, 0}};
  utimensat(AT_FDCWD, path.c_str(), times, 0);
}

// --- Programs ---

ProgramRun RunProgram(const std::vector<std::string>& argv, const std::string& cwd,
                      const std::string& input) {
  ProgramRun run;
  int fds[2];
  int in[2];
  // Close-on-exec drops the child's spare pipe ends at execvp, while the dup2 copies survive.
  // Otherwise the program would hold the write end of its own standard input and never see it end.
  if (pipe2(fds, O_CLOEXEC) != 0) return run;
  if (pipe2(in, O_CLOEXEC) != 0) return run;
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(fds[1], 1);
    dup2(fds[1], 2);
    dup2(in[0], 0);
    // _exit skips the exit handlers and buffered output inherited from the test process. 126 means
    // the directory could not be entered, 127 that the program could not be started.
    if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(126);
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  // While the parent held this write end, the read loop below would never reach the end of the
  // output.
  close(fds[1]);
  close(in[0]);
  // Small inputs only: the pipe takes them whole before the program reads.
  if (!input.empty()) {
    const ssize_t written = write(in[1], input.data(), input.size());
    (void)written;
  }
  close(in[1]);
  char buffer[4096];
  ssize_t n;
  // Drains the output before waiting: a program that fills the pipe would block, and waitpid with
  // it.
  while ((n = read(fds[0], buffer, sizeof buffer)) != 0) {
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    run.output.append(buffer, static_cast<std::size_t>(n));
  }
  close(fds[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) run.exit_code = WEXITSTATUS(status);
  return run;
}

bool ProgramAvailable(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path != nullptr ? path : "/usr/bin:/bin");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    // An empty PATH element, which stands for the current directory, is passed over.
    if (!dir.empty() && access((dir + "/" + name).c_str(), X_OK) == 0) return true;
  }
  return false;
}

std::vector<std::string> ZipNames(const std::string& archive) {
  const ProgramRun list = RunProgram({"unzip", "-Z1", archive});
  std::vector<std::string> names;
  // An archive that unzip cannot list gives no names, the same result as one without members.
  if (list.exit_code != 0) return names;
  for (const std::string& line : SplitLines(list.output)) {
    if (!line.empty()) names.push_back(line);
  }
  std::sort(names.begin(), names.end());
  return names;
}

void Unzip(const std::string& archive, const std::string& dir) {
  fs::create_directories(dir);
  RunProgram({"unzip", "-qo", archive, "-d", dir});
}

// --- The message base as a reader sees it ---

std::vector<std::string> IndexedMessages(const std::string& dir, const std::string& index) {
  const std::string messages = ReadFile(dir + "MESSAGES.DAT");
  const std::string records = ReadFile(dir + index);
  std::vector<std::string> lines;
  // An incomplete record at the end of the index is ignored.
  for (std::size_t at = 0; at + kNdxRecordSize <= records.size(); at += kNdxRecordSize) {
    NdxRecord record;
    std::copy_n(records.begin() + static_cast<std::ptrdiff_t>(at), kNdxRecordSize,
                record.begin());
    const std::int32_t block = NdxBlockNumber(record);
    // Block numbers start at 1, so block 3 begins at 2 * kBlockSize. For a block below 1 the
    // offset is meaningless, and the check below tests the number first.
    const std::size_t offset = static_cast<std::size_t>(block - 1) * kBlockSize;
    if (block < 1 || offset + kBlockSize > messages.size()) {
      // A line is added for a bad record too, so the result keeps one entry per record.
      lines.push_back("<block " + std::to_string(block) + " outside>");
      continue;
    }
    Block header;
    std::copy_n(messages.begin() + static_cast<std::ptrdiff_t>(offset), kBlockSize,
                header.begin());
    lines.push_back(Trimmed(FieldText(header, msg_header::kSubject)) + "/" +
                    Trimmed(FieldText(header, msg_header::kFrom)) + "/" +
                    Trimmed(FieldText(header, msg_header::kTo)) + "/" +
                    Trimmed(FieldText(header, msg_header::kDate)));
  }
  return lines;
}

std::vector<std::string> StoredSubjects(const std::string& dir, int first_block) {
  const std::string messages = ReadFile(dir + "MESSAGES.DAT");
  std::vector<std::string> subjects;
  std::size_t offset = static_cast<std::size_t>(first_block - 1) * kBlockSize;
  while (offset + kBlockSize <= messages.size()) {
    Block header;
    std::copy_n(messages.begin() + static_cast<std::ptrdiff_t>(offset), kBlockSize,
                header.begin());
    const std::int32_t count = HeaderBlockCount(header);
    // Without a valid header its block count means nothing and the next header cannot be located,
    // so the walk ends with a marker.
    if (!HeaderIsValid(header)) {
      subjects.push_back("<no header>");
      break;
    }
    subjects.push_back(Trimmed(FieldText(header, msg_header::kSubject)));
    // The count includes the header block: a header in block 2 with a count of 3 puts the next one
    // in block 5.
    offset += static_cast<std::size_t>(count) * kBlockSize;
  }
  return subjects;
}

std::vector<std::string> TextLines(const std::string& path) {
  return SplitLines(ReadFile(path));
}

// Counts matches that do not overlap: "aaa" holds "aa" once. `text` must not be empty, as the
// search position would never advance.
int Count(const std::string& in, const std::string& text) {
  int count = 0;
  for (std::size_t at = in.find(text); at != std::string::npos;
       at = in.find(text, at + text.size())) {
    ++count;
  }
  return count;
}

}  // namespace tarnway::e2e
