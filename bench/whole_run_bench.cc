#include "bench/whole_run_bench.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <utility>

#include "archive/command_line.h"
#include "bench/bench_host.h"
#include "bench/plain_files.h"
#include "bench/reader_files.h"
#include "bench/programs.h"
#include "common/file_helpers.h"
#include "config/arc_config.h"
#include "config/bbs_settings.h"

namespace tarnway::bench {

namespace {

using Argv = std::vector<std::string>;

// A configured command line as the binary runs it.
Argv Command(const std::string& line, const std::string& archive, const std::string& dir) {
  const CommandLine command = BuildCommandLine(line, archive, dir);
  Argv argv{command.program};
  argv.insert(argv.end(), command.args.begin(), command.args.end());
  return argv;
}

// The configuration the binary reads, in the same environment: the user's
// file or the system's, the first made with the built-in values when neither
// is there yet.
ArcConfig BinaryConfig() {
  BenchHost host;
  ArcConfig config;
  LoadArcConfig(host.env, config);
  return config;
}

// The settings of the benchmark's BBS: nothing asked, the packet kept and
// marked, the new-files listing cycled, nothing old enough to purge, and the
// repack due or not.
void WriteSettings(const std::string& path, bool repack_due) {
  BenchHost host;
  BbsSettings s = DefaultBbsSettings(host.clock);
  s.PurgeMsgDays = 30;
  s.FileDescMode = 'C';
  s.PurgeFileDescDays = 30;
  s.RepackIntervalDays = 7;
  s.LastRepackDate = DateDaysAgo(repack_due ? 8 : 1);
  s.OldRepliesConf = kOldRepliesKey;
  s.MaxMsgsPerConf = 1000000;
  s.StampNewMsgs = 'C';
  s.PromptImport = 'N';
  s.PromptRepack = 'N';
  s.PromptDeleteNews = 'N';
  s.PromptDeleteBulletins = 'N';
  s.DeletePacket = 'N';
  if (WriteBbsSettings(host.env, s, path) != kOk) std::abort();
}

// fsync of a file or a directory.
void SyncFile(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0 || fsync(fd) != 0) Die("cannot write out " + path);
  close(fd);
}

void RunOrDie(const Argv& argv, const std::string& log) {
  const ProgramRun run = RunProgram(argv, log);
  if (!run.started || run.exit_code != 0) {
    Die(argv[0] + " failed (exit code " + std::to_string(run.exit_code) + "); see " + log);
  }
}

// The packet as a BBS sends it: its files zipped.
void PackPacket(const std::string& packet_dir, const std::string& qwk, const std::string& log) {
  Argv argv{"zip", "-jqX", qwk};
  for (const std::string& name : FileNames(packet_dir)) argv.push_back(packet_dir + "/" + name);
  std::remove(qwk.c_str());
  RunOrDie(argv, log);
}

// The stored database as the binary packs it.
void PackDatabase(const ArcConfig& config, const std::string& dir, const std::string& archive,
                  const std::string& log) {
  std::remove(archive.c_str());
  RunOrDie(Command(config.DatabasePacker, archive, dir + "/"), log);
}

// The files of one kind of run.
struct RunInputs {
  std::string qwk, twy, settings;
};

// Lays out a packet directory for one run and returns the packet's path.
std::string PreparePacketDirectory(const RunInputs& in, const std::string& packets) {
  FreshDirectory(packets);
  CopyOneFile(in.qwk, packets + "/" + kBbsId + ".QWK");
  CopyOneFile(in.twy, packets + "/" + kBbsId + ".TWY");
  CopyOneFile(in.settings, packets + "/" + kBbsId + ".SET");
  return packets + "/" + kBbsId + ".QWK";
}

class WholeRuns {
 public:
  WholeRuns(const WholeRunOptions& o)
      : o_(o), config_(BinaryConfig()), log_(o.scratch + "/runs.log") {}

  WholeRunFigures Run();

 private:
  // One run of the binary; false (with `why`) when it failed.
  bool TarnwayRun(const RunInputs& in, const std::string& work, double* seconds,
                  std::string* why);
  // The archivers alone: the packet and the database unpacked, the work
  // directory the binary left (`result`) packed into a new database archive,
  // the dummy file added to the packet. `*replaced` is that time plus the
  // rename of the new archive over the stored one.
  double ArchiversAlone(const RunInputs& in, const std::string& result, double* replaced);
  void TraceCalls(const RunInputs& in, WholeRunFigures* figures);

  // A run of the binary paired with its floors, and where the pairs go.
  struct Pairing {
    RunInputs in;
    std::string result;  // the work directory of its first run
    PairedTimes* times;
    PairedTimes* replacing;
  };
  // Runs each pairing once untimed (it checks that the binary imports, and
  // the archivers alone pack the work directory it leaves), then the rounds;
  // false (with `why`) when that first run fails.
  bool TimeRounds(const std::vector<Pairing>& pairings, const std::string& work,
                  std::string* why);

  const WholeRunOptions& o_;
  const ArcConfig config_;
  const std::string log_;
};

bool WholeRuns::TarnwayRun(const RunInputs& in, const std::string& work, double* seconds,
                           std::string* why) {
  const std::string packet = PreparePacketDirectory(in, o_.scratch + "/packets");
  FreshDirectory(work);
  SettleFileSystem();
  const ProgramRun run = RunProgram({o_.tarnway, packet, work + "/"}, log_);
  *seconds = run.seconds;
  if (!run.started || run.exit_code != 0) {
    *why = "tarnway ended with exit code " + std::to_string(run.exit_code) + "; see " + log_;
    return false;
  }
  if (FileSize(work + "/MESSAGES.DAT") <= 0 ||
      FileSize(o_.scratch + "/packets/" + kBbsId + ".TWY") <= FileSize(in.twy) / 2) {
    *why = "tarnway did not import the packet; see " + log_;
    return false;
  }
  return true;
}

double WholeRuns::ArchiversAlone(const RunInputs& in, const std::string& result,
                                 double* replaced) {
  const std::string floor = o_.scratch + "/floor";
  FreshDirectory(floor);
  FreshDirectory(floor + "/packet");
  FreshDirectory(floor + "/database");
  const std::string qwk = floor + "/" + kBbsId + ".QWK";
  const std::string twy = floor + "/" + kBbsId + ".TWY";
  CopyOneFile(in.qwk, qwk);
  CopyOneFile(in.twy, twy);
  // The work directory to pack is read once, so that the page cache holds it
  // as it holds the one a run of the binary has just written: read again
  // only much later, it may have left the cache (a host may page out what
  // has not been touched for a minute, as this benchmark's machine does).
  ReadFiles(result);
  const std::string dummy = floor + "/packet/" + config_.DummyPackFile;
  const std::string new_twy = floor + "/" + kBbsId + ".NEW";
  SettleFileSystem();
  const double start = NowSeconds();
  RunOrDie(Command(config_.ZipUnpacker, qwk, floor + "/packet/"), log_);
  RunOrDie(Command(config_.ZipUnpacker, twy, floor + "/database/"), log_);
  RunOrDie(Command(config_.DatabasePacker, new_twy, result + "/"), log_);
  std::ofstream(dummy) << 'P';
  RunOrDie(Command(config_.DefaultPacker, qwk, floor + "/packet/"), log_);
  const double alone = NowSeconds() - start;
  // The new archive is written out, then takes the stored one's name, and
  // the directory is written out: the cost of keeping the stored database
  // safe through a power failure.
  const double replace_start = NowSeconds();
  SyncFile(new_twy);
  if (std::rename(new_twy.c_str(), twy.c_str()) != 0) Die("cannot rename " + new_twy);
  SyncFile(floor);
  *replaced = alone + NowSeconds() - replace_start;
  return alone;
}

namespace {

// One read or write as strace -y shows it: "read(5</dir/MESSAGES.TMP>,
// ..., 51200) = 51200".
struct TracedCall {
  std::string name;
  std::string path;
  long long result = 0;
};

bool ParseTracedCall(const std::string& line, TracedCall* call) {
  const std::size_t open = line.find('(');
  if (open == std::string::npos) return false;
  call->name = line.substr(0, open);
  if (call->name != "read" && call->name != "write") return false;
  std::size_t at = open + 1;
  while (at < line.size() && line[at] >= '0' && line[at] <= '9') ++at;
  if (at == open + 1 || at >= line.size() || line[at] != '<') return false;
  const std::size_t close = line.find('>', at + 1);
  if (close == std::string::npos) return false;
  call->path = line.substr(at + 1, close - at - 1);
  const std::size_t equals = line.rfind("= ");
  if (equals == std::string::npos || equals < close) return false;
  const char* number = line.c_str() + equals + 2;
  char* end = nullptr;
  call->result = std::strtoll(number, &end, 10);
  return end != number;
}

}  // namespace

void WholeRuns::TraceCalls(const RunInputs& in, WholeRunFigures* figures) {
  if (FindOnPath("strace").empty()) return;
  const std::string packet = PreparePacketDirectory(in, o_.scratch + "/packets");
  const std::string work = o_.scratch + "/traced";
  FreshDirectory(work);
  const std::string trace = o_.scratch + "/calls.trace";
  const ProgramRun run = RunProgram(
      {"strace", "-o", trace, "-e", "trace=read,write", "-y", o_.tarnway, packet, work + "/"},
      log_);
  if (!run.started || run.exit_code != 0) return;
  std::ifstream lines(trace);
  std::string line;
  TracedCall call;
  while (std::getline(lines, line)) {
    if (!ParseTracedCall(line, &call)) continue;
    const FileKind kind = KindOf(call.path, kOldRepliesKey);
    CallCounts* counts = kind == FileKind::kMessages ? &figures->messages
                         : kind == FileKind::kIndex  ? &figures->indexes
                         : kind == FileKind::kList   ? &figures->lists
                                                     : nullptr;
    if (counts == nullptr) continue;
    const long long bytes = std::max(0LL, call.result);
    if (call.name == "read") {
      ++counts->reads;
      counts->bytes_read += bytes;
    } else {
      ++counts->writes;
      counts->bytes_written += bytes;
      if (bytes == 5) ++counts->record_writes;
    }
  }
  figures->traced = true;
  RemoveTree(work);
}

bool WholeRuns::TimeRounds(const std::vector<Pairing>& pairings, const std::string& work,
                           std::string* why) {
  double seconds = 0;
  for (const Pairing& p : pairings) {
    if (!TarnwayRun(p.in, p.result, &seconds, why)) return false;
  }
  for (int round = 0; round < o_.rounds; ++round) {
    // Whatever the machine still does at the start of a round falls on its
    // first pairing: which one that is moves on every second round, so that
    // each is first as often with the binary's run first as with its floor's.
    for (std::size_t k = 0; k < pairings.size(); ++k) {
      const Pairing& p = pairings[(k + static_cast<std::size_t>(round) / 2) % pairings.size()];
      double tool = 0, alone = 0, replaced = 0;
      // The order alternates with the round. What each timed run leaves
      // (some 600 MB of files) goes before the next begins, so that neither
      // run starts among the other's files: the run after them was often
      // slower by 0.3 s, in the database's unpacking.
      const auto binary = [&] {
        if (!TarnwayRun(p.in, work, &tool, why)) Die(*why);
        RemoveTree(work);
        RemoveTree(o_.scratch + "/packets");
      };
      const auto archivers = [&] {
        alone = ArchiversAlone(p.in, p.result, &replaced);
        RemoveTree(o_.scratch + "/floor");
      };
      if (round % 2 == 1) archivers();
      binary();
      if (round % 2 == 0) archivers();
      p.times->Add(tool, alone);
      p.replacing->Add(tool, replaced);
    }
  }
  return true;
}

WholeRunFigures WholeRuns::Run() {
  WholeRunFigures figures;
  const std::string inputs = o_.scratch + "/inputs";
  FreshDirectory(inputs);
  const std::string twy = inputs + "/" + kBbsId + ".TWY";
  PackDatabase(config_, o_.base_dir, twy, log_);
  figures.database_archive_bytes = FileSize(twy);

  // The runs to pair with their floors: a daily run of each packet, and the
  // grouped packet with the repack due.
  std::vector<Pairing> daily;
  figures.layouts.resize(o_.packets.size());
  for (std::size_t i = 0; i < o_.packets.size(); ++i) {
    const std::string name = LayoutName(o_.packets[i].layout);
    RunInputs in{inputs + "/" + name + ".QWK", twy, inputs + "/daily.SET"};
    PackPacket(o_.packets[i].dir, in.qwk, log_);
    LayoutRuns& runs = figures.layouts[i];
    runs.layout = o_.packets[i].layout;
    runs.packet_archive_bytes = FileSize(in.qwk);
    daily.push_back({in, o_.scratch + "/" + name + "-result", &runs.daily, &runs.daily_replacing});
  }
  if (daily.empty()) Die("no packet to run");
  figures.packet_archive_bytes = figures.layouts[0].packet_archive_bytes;
  RunInputs repack = daily[0].in;
  repack.settings = inputs + "/repack.SET";
  const std::vector<Pairing> repacking{
      {repack, o_.scratch + "/repack-result", &figures.repack, &figures.repack_replacing}};
  WriteSettings(inputs + "/daily.SET", false);
  WriteSettings(repack.settings, true);

  // A run with the repack due leaves the machine busy for seconds after it
  // (it has rewritten and freed the whole base once more): the daily runs
  // measured after one took 0.2 to 0.4 s longer, their floors too. So the
  // daily runs have their rounds first, and the repack its own after them.
  const std::string work = o_.scratch + "/work";
  if (!TimeRounds(daily, work, &figures.why)) return figures;
  if (!TimeRounds(repacking, work, &figures.why)) return figures;
  figures.imported = true;

  // The peak memory of a daily run of each packet, apart from the timed runs.
  for (std::size_t i = 0; i < o_.packets.size(); ++i) {
    const std::string packet = PreparePacketDirectory(daily[i].in, o_.scratch + "/packets");
    FreshDirectory(work);
    const ProgramRun run = RunMeasuringPeak({o_.tarnway, packet, work + "/"}, log_);
    if (!run.started || run.exit_code != 0) Die("the measured run failed; see " + log_);
    figures.layouts[i].peak_kib = run.peak_kib;
  }
  TraceCalls(daily[0].in, &figures);
  RemoveTree(work);
  return figures;
}

}  // namespace

WholeRunFigures RunWholeBench(const WholeRunOptions& options) {
  FreshDirectory(options.scratch);
  WholeRunFigures figures = WholeRuns(options).Run();
  RemoveTree(options.scratch);
  return figures;
}

std::vector<PeakMemory> MeasurePeakMemory(const std::string& tarnway, const std::string& scratch,
                                          const std::vector<std::int64_t>& base_megabytes,
                                          int rounds, bool reader_files) {
  std::vector<PeakMemory> results;
  FreshDirectory(scratch);
  const std::string log = scratch + "/runs.log";
  const ArcConfig config = BinaryConfig();
  RunInputs in{scratch + "/" + kBbsId + ".QWK", scratch + "/" + kBbsId + ".TWY",
               scratch + "/repack.SET"};
  MakePacket(scratch + "/packet", DataSize{2000, 0, 20});
  PackPacket(scratch + "/packet", in.qwk, log);
  RemoveTree(scratch + "/packet");
  WriteSettings(in.settings, true);

  for (const std::int64_t megabytes : base_megabytes) {
    PeakMemory result;
    result.base_megabytes = megabytes;
    const GenSummary base = MakeBase(scratch + "/base", DataSize{0, megabytes, 20});
    result.base_messages = base.messages;
    if (reader_files) AddReaderFiles(scratch + "/base");
    PackDatabase(config, scratch + "/base", in.twy, log);
    RemoveTree(scratch + "/base");
    std::vector<double> peaks, times;
    result.ok = true;
    for (int round = 0; round < rounds; ++round) {
      const std::string packet = PreparePacketDirectory(in, scratch + "/packets");
      FreshDirectory(scratch + "/work");
      const ProgramRun run = RunMeasuringPeak({tarnway, packet, scratch + "/work/"}, log);
      if (!run.started || run.exit_code != 0) result.ok = false;
      peaks.push_back(static_cast<double>(run.peak_kib));
      times.push_back(run.seconds);
      RemoveTree(scratch + "/work");
      RemoveTree(scratch + "/packets");
    }
    result.peak_kib = static_cast<long>(Median(peaks));
    result.seconds = Median(times);
    std::remove(in.twy.c_str());
    results.push_back(result);
  }
  RemoveTree(scratch);
  return results;
}

}  // namespace tarnway::bench
