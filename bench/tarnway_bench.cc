// tarnway-bench: what Tarnway costs beyond its archivers.
//
//   tarnway-bench [--quick] [--rounds N] [--dir DIR] [--tarnway PATH] [--keep] [--pairs]
//
// Generates a packet and a base, then measures, each figure the median of
// the rounds and each ratio the median of the ratios of the pairs measured
// in the same round:
//   - the message-base stages through the library against plain copies of
//     the same bytes;
//   - the read and write calls of an import on the message base, through a
//     counting file layer and, for a whole run, with strace;
//   - whole runs of the tarnway binary against the same archiver commands
//     run alone on the same files;
//   - the peak resident memory of the tarnway process for bases of about
//     1 MB, 100 MB and 1 GB (1, 10 and 100 MB with --quick).
// --tarnway names the binary (default: run/tarnway beside this program's
// build directory).
// Everything it writes lies in a scratch directory under DIR (the system's
// temporary directory by default), removed at the end unless --keep.
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "bench/bench_host.h"
#include "bench/data_set.h"
#include "bench/measure.h"
#include "bench/plain_files.h"
#include "bench/programs.h"
#include "bench/stage_bench.h"
#include "bench/whole_run_bench.h"
#include "config/arc_config.h"

namespace tarnway::bench {
namespace {

struct Options {
  bool quick = false;
  bool keep = false;
  bool pairs = false;  // print every pair's times under its median
  int rounds = 0;  // 0: 5, or 3 with --quick
  std::string dir;
  std::string tarnway;
};

[[noreturn]] void Usage(const std::string& why) {
  std::fprintf(stderr,
               "tarnway-bench: %s\n"
               "usage: tarnway-bench [--quick] [--rounds N] [--dir DIR] [--tarnway PATH] [--keep] [--pairs]\n",
               why.c_str());
  std::exit(2);
}

Options ParseOptions(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) Usage(arg + " needs a value");
      return argv[++i];
    };
    if (arg == "--quick") {
      o.quick = true;
    } else if (arg == "--keep") {
      o.keep = true;
    } else if (arg == "--pairs") {
      o.pairs = true;
    } else if (arg == "--rounds") {
      o.rounds = std::atoi(value().c_str());
      if (o.rounds < 1) Usage("--rounds needs a number from 1");
    } else if (arg == "--dir") {
      o.dir = value();
    } else if (arg == "--tarnway") {
      o.tarnway = value();
    } else {
      Usage("unknown option " + arg);
    }
  }
  if (o.rounds == 0) o.rounds = o.quick ? 3 : 5;
  if (o.dir.empty()) {
    const char* tmp = std::getenv("TMPDIR");
    o.dir = tmp && *tmp ? tmp : "/tmp";
  }
  return o;
}

std::string MakeScratch(const std::string& dir) {
  std::string pattern = dir + "/tarnway-bench.XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) Die("cannot make a scratch directory in " + dir);
  return pattern;
}

// The kind of file system the scratch directory lies on: the stages' floors
// and the archivers depend on it.
std::string FileSystemKind(const std::string& dir) {
  struct statfs info {};
  if (statfs(dir.c_str(), &info) != 0) return "unknown";
  switch (static_cast<unsigned long>(info.f_type)) {
    case 0xEF53: return "ext2/3/4";
    case 0x01021994: return "tmpfs";
    case 0x58465342: return "xfs";
    case 0x9123683E: return "btrfs";
    case 0x2FC12FC1: return "zfs";
    default: {
      char text[32];
      std::snprintf(text, sizeof text, "type 0x%lx", static_cast<unsigned long>(info.f_type));
      return text;
    }
  }
}

// The first three fields of /proc/loadavg: other work on the machine shows
// in every figure.
std::string LoadAverage() {
  std::FILE* file = std::fopen("/proc/loadavg", "r");
  if (file == nullptr) return "unknown";
  double one = 0, five = 0, fifteen = 0;
  const int got = std::fscanf(file, "%lf %lf %lf", &one, &five, &fifteen);
  std::fclose(file);
  if (got != 3) return "unknown";
  char text[48];
  std::snprintf(text, sizeof text, "%.2f %.2f %.2f", one, five, fifteen);
  return text;
}

std::string Ratio(double ratio) {
  char text[16];
  std::snprintf(text, sizeof text, "%.2f", ratio);
  return text;
}

const char* Verdict(double value, double target) { return value <= target ? "met" : "MISSED"; }

// With --pairs, every pair of a figure is printed under it.
bool show_pairs = false;

void PrintPair(const char* what, const PairedTimes& times, const char* floor_name, double target) {
  const double ratio = times.MedianRatio();
  std::printf("  %-30s %10s   %-34s %10s   %5s x [%s-%s]  (target <= %.2f: %s)\n", what,
              FormatSeconds(Median(times.subject)).c_str(), floor_name,
              FormatSeconds(Median(times.floor)).c_str(), Ratio(ratio).c_str(),
              Ratio(times.LowestRatio()).c_str(), Ratio(times.HighestRatio()).c_str(), target,
              Verdict(ratio, target));
  if (!show_pairs) return;
  std::printf("    fastest runs %s x; pairs, round by round (subject / floor):",
              Ratio(times.FastestRatio()).c_str());
  for (std::size_t i = 0; i < times.subject.size(); ++i) {
    std::printf(" %s/%s", FormatSeconds(times.subject[i]).c_str(),
                FormatSeconds(times.floor[i]).c_str());
  }
  std::printf("\n");
}

// One line of call counts: the calls, the batches the data takes (400
// records, or the 20,000-byte pieces of an append), and what is left over
// against the allowance.
void PrintCalls(const char* what, std::int64_t calls, std::int64_t batches, std::int64_t allowance,
                const char* allowance_text) {
  const std::int64_t excess = calls - batches;
  std::printf("  %-40s %6lld = batches %6lld + %4lld   (allowed: %s = %lld)%s\n", what,
              static_cast<long long>(calls), static_cast<long long>(batches),
              static_cast<long long>(excess), allowance_text, static_cast<long long>(allowance),
              excess <= allowance ? "" : "  MISSED");
}

// Rounds a count of records up to whole batches of 400.
std::int64_t Batches(std::int64_t records) { return (records + 399) / 400; }

// The calls on each kind of file beside the batches the data takes. An
// allowance of `per_conference` calls per conference index and a constant
// covers the ends of files; at the level of system calls a short last piece
// takes a second read that meets the end of the file (3 per conference).
void PrintCallCounts(const CallCounts& messages, const CallCounts& indexes,
                     const CallCounts& lists, const ImportShape& s, int per_conference) {
  std::printf("  packet: %lld blocks, %lld index records in %d conferences; %lld blocks imported; "
              "%lld bytes of old conference indexes\n",
              static_cast<long long>(s.packet_blocks), static_cast<long long>(s.packet_records),
              s.conference_files, static_cast<long long>(s.imported_blocks),
              static_cast<long long>(s.old_index_bytes));
  const std::int64_t allowance = per_conference * s.conference_files + 8;
  const std::string text = std::to_string(per_conference) + " x conferences + 8";
  // MESSAGES.TMP is read twice: in block order to check that every index
  // record points at a header, then by the copy.
  PrintCalls("reads of the message files (2 passes)", messages.reads,
             2 * Batches(s.packet_blocks), allowance, text.c_str());
  PrintCalls("writes of the message files", messages.writes, Batches(s.imported_blocks),
             allowance, text.c_str());
  PrintCalls("reads of the conference indexes", indexes.reads,
             s.index_batches + s.old_index_pieces, allowance, text.c_str());
  PrintCalls("writes of the conference indexes", indexes.writes,
             s.index_batches + s.old_index_pieces, allowance, text.c_str());
  std::printf("  %-40s %6lld, of them %lld single records (one per message to or from the "
              "user, written at once)\n",
              "writes of the personal and old-replies lists", static_cast<long long>(lists.writes),
              static_cast<long long>(lists.record_writes));
}

void PrintStages(const StageFigures& f, const DataSize& packet, const DataSize& base) {
  std::printf("\nMessage-base stages through the library (packet of %lld messages into a base of "
              "%lld messages, %d conferences):\n",
              static_cast<long long>(packet.messages), static_cast<long long>(base.messages),
              base.conferences);
  PrintPair("import (ImportMessages)", f.import, "append MESSAGES + copy indexes", 1.5);
  PrintPair("repack (RepackMessageBase)", f.repack, "copy MESSAGES.DAT", 1.5);
  PrintPair("prune (PruneConferenceIndexes)", f.prune, "ftruncate the same indexes", 1.5);

  std::printf("\nRead and write calls of one import on the message base (counting file layer):\n");
  PrintCallCounts(f.messages, f.indexes, f.lists, f.shape, 1);
}

// The import of each packet layout: its time against the floor, and its
// read calls on MESSAGES.TMP against one per chunk of 400 blocks.
void PrintLayoutImports(const std::vector<std::pair<PacketLayout, ImportFigures>>& imports) {
  std::printf("\nThe import of each packet layout (the same messages; counting file layer):\n");
  for (const auto& [layout, f] : imports) {
    const std::string what = std::string("import, ") + LayoutName(layout);
    PrintPair(what.c_str(), f.import, "append MESSAGES + copy indexes", 1.5);
  }
  for (const auto& [layout, f] : imports) {
    const std::int64_t chunks = Batches(f.shape.packet_blocks);
    std::printf("  %-12s reads of MESSAGES.TMP %6lld (%lld bytes: %.2f x the file) for %lld chunks "
                "of 400 blocks and %d conferences; writes of MESSAGES.DAT %lld for %lld batches\n",
                LayoutName(layout), static_cast<long long>(f.messages.reads),
                static_cast<long long>(f.messages.bytes_read),
                static_cast<double>(f.messages.bytes_read) /
                    static_cast<double>(std::max<std::int64_t>(1, f.shape.packet_blocks * 128)),
                static_cast<long long>(chunks), f.shape.conference_files,
                static_cast<long long>(f.messages.writes),
                static_cast<long long>(Batches(f.shape.imported_blocks)));
  }
}

void PrintSyscalls(const WholeRunFigures& f, const ImportShape& s) {
  if (!f.traced) {
    std::printf("\n(no system-call counts of a whole run: strace is not installed or may not "
                "trace here)\n");
    return;
  }
  std::printf("\nRead and write system calls of one daily run on the message base (strace -y):\n");
  PrintCallCounts(f.messages, f.indexes, f.lists, s, 3);
}

void PrintWholeRuns(const WholeRunFigures& f, const DataSize& packet, const DataSize& base) {
  std::printf("\nWhole runs of the tarnway binary (DEMO.QWK %.1f MiB, %lld messages; DEMO.TWY %.1f MiB, "
              "%lld messages) against the archivers alone:\n",
              static_cast<double>(f.packet_archive_bytes) / 1048576,
              static_cast<long long>(packet.messages),
              static_cast<double>(f.database_archive_bytes) / 1048576,
              static_cast<long long>(base.messages));
  if (!f.imported) {
    std::printf("  skipped: %s\n", f.why.c_str());
    return;
  }
  for (const LayoutRuns& runs : f.layouts) {
    const std::string what = std::string("daily run, ") + LayoutName(runs.layout);
    PrintPair(what.c_str(), runs.daily, "unzip x2, zip, zip (same commands)", 1.10);
  }
  PrintPair("run with the repack due", f.repack, "unzip x2, zip, zip (same commands)", 1.10);
  std::printf("  the same, against the archivers followed by the replacement of the stored "
              "archive (fsync of the new archive, rename over, fsync of the directory):\n");
  for (const LayoutRuns& runs : f.layouts) {
    const std::string what = std::string("daily run, ") + LayoutName(runs.layout);
    PrintPair(what.c_str(), runs.daily_replacing, "archivers + fsync, rename, fsync", 1.05);
  }
  PrintPair("run with the repack due", f.repack_replacing, "archivers + fsync, rename, fsync",
            1.10);
  std::printf("  peak resident memory of a daily run:");
  for (const LayoutRuns& runs : f.layouts) {
    std::printf(" %s %s (packet %.1f MiB);", LayoutName(runs.layout),
                FormatKib(runs.peak_kib).c_str(),
                static_cast<double>(runs.packet_archive_bytes) / 1048576);
  }
  std::printf("\n");
}

void PrintPeakMemory(const std::vector<PeakMemory>& peaks, const char* base_holds = "") {
  std::printf("\nPeak resident memory of the tarnway process (VmHWM at its exit; a 2000-message packet,"
              " repack due%s):\n", base_holds);
  long low = 0, high = 0;
  for (const PeakMemory& p : peaks) {
    std::printf("  base of %5lld MiB (%8lld messages): %10s   (run %s)%s\n",
                static_cast<long long>(p.base_megabytes), static_cast<long long>(p.base_messages),
                FormatKib(p.peak_kib).c_str(), FormatSeconds(p.seconds).c_str(),
                p.ok ? "" : "  RUN FAILED");
    low = low == 0 ? p.peak_kib : std::min(low, p.peak_kib);
    high = std::max(high, p.peak_kib);
  }
  std::printf("  largest %s, spread %ld KiB  (target <= 4 MiB and flat: %s)\n",
              FormatKib(high).c_str(), high - low, high <= 4096 ? "met" : "MISSED");
}

// The tarnway binary of the same build tree: BUILD/run/tarnway beside
// BUILD/bench/tarnway-bench.
std::string DefaultTarnway(const char* argv0) {
  std::error_code error;
  const std::filesystem::path self = std::filesystem::canonical("/proc/self/exe", error);
  const std::filesystem::path from = error ? std::filesystem::path(argv0) : self;
  return (from.parent_path().parent_path() / "run" / "tarnway").string();
}

}  // namespace
}  // namespace tarnway::bench

int main(int argc, char** argv) {
  using namespace tarnway::bench;
  using tarnway::PacketLayout;
  const Options o = ParseOptions(argc, argv);
  show_pairs = o.pairs;
  const std::string scratch = MakeScratch(o.dir);
  std::printf("tarnway-bench: %d rounds, scratch directory %s (%s); load average %s\n", o.rounds,
              scratch.c_str(), FileSystemKind(scratch).c_str(), LoadAverage().c_str());
  // The binary's configuration is the default file, in a directory of the
  // benchmark's own, whatever the user's or the system's file says.
  const std::string config_home = scratch + "/config";
  std::filesystem::create_directories(config_home + "/tarnway");
  setenv("XDG_CONFIG_HOME", config_home.c_str(), 1);
  {
    BenchHost host;
    tarnway::WriteDefaultArcConfig(host.env, config_home + "/tarnway/tarnway.CFG");
  }

  const DataSize packet{o.quick ? 2000 : 20000, 0, 20};
  const DataSize base{o.quick ? 20000 : 200000, 0, 20};
  StageOptions stages;
  stages.scratch = scratch + "/stages";
  stages.packet_dir = scratch + "/packet";
  stages.base_dir = scratch + "/base";
  stages.conferences = base.conferences;
  stages.rounds = o.rounds;
  MakePacket(stages.packet_dir, packet);
  MakeBase(stages.base_dir, base);
  const StageFigures stage_figures = RunStageBench(stages);
  PrintStages(stage_figures, packet, base);
  std::fflush(stdout);

  // The same messages laid out in arrival order, and with each index newest
  // first.
  std::vector<LayoutPacket> packets{{PacketLayout::kGrouped, stages.packet_dir}};
  std::vector<std::pair<PacketLayout, ImportFigures>> imports;
  for (const PacketLayout layout : {PacketLayout::kInterleaved, PacketLayout::kReverse}) {
    DataSize laid_out = packet;
    laid_out.layout = layout;
    StageOptions import = stages;
    import.packet_dir = scratch + "/packet-" + LayoutName(layout);
    MakePacket(import.packet_dir, laid_out);
    packets.push_back({layout, import.packet_dir});
  }
  for (const LayoutPacket& p : packets) {
    StageOptions import = stages;
    import.packet_dir = p.dir;
    imports.emplace_back(p.layout, RunImportBench(import));
  }
  PrintLayoutImports(imports);
  std::fflush(stdout);

  const std::string tarnway = o.tarnway.empty() ? DefaultTarnway(argv[0]) : o.tarnway;
  if (FileSize(tarnway) < 0) {
    std::printf("\nNo tarnway binary at %s: whole runs and memory skipped.\n", tarnway.c_str());
  } else {
    WholeRunOptions whole;
    whole.tarnway = tarnway;
    whole.scratch = scratch + "/whole";
    whole.packets = packets;
    whole.base_dir = stages.base_dir;
    whole.rounds = o.rounds;
    const WholeRunFigures whole_figures = RunWholeBench(whole);
    PrintWholeRuns(whole_figures, packet, base);
    if (whole_figures.imported) PrintSyscalls(whole_figures, stage_figures.shape);
    std::fflush(stdout);
    for (const LayoutPacket& p : packets) RemoveTree(p.dir);
    RemoveTree(stages.base_dir);
    if (whole_figures.imported) {
      const std::vector<std::int64_t> sizes =
          o.quick ? std::vector<std::int64_t>{1, 10, 100} : std::vector<std::int64_t>{1, 100, 1024};
      PrintPeakMemory(MeasurePeakMemory(tarnway, scratch + "/memory", sizes, o.quick ? 1 : 3));
      std::fflush(stdout);
      PrintPeakMemory(
          MeasurePeakMemory(tarnway, scratch + "/memory", sizes, o.quick ? 1 : 3, true),
          "; the base holds read marks and HEADERS.DAT for every message");
    }
  }

  if (!o.keep) RemoveTree(scratch);
  std::printf("\nload average at the end %s\n", LoadAverage().c_str());
  return 0;
}
