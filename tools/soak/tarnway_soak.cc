// tarnway-soak: a long run of daily packets for one BBS, each imported by
// the real tool with its clock set to the day, now and then disturbed (the
// whole run killed at a random instant, a full disk, a failing call), and
// the stored base checked every day against the model of soak_model.h.
//
//   tarnway-soak --bbs ALPHA|BRAVO|CHARLIE --tool PATH --dir DIR --faketime LIB
//       [--days N] [--seed S] [--start YYYY-MM-DD] [--rule NAME=VALUE]...
//       [--old-rules] [--break RULE] [--no-disturbances] [--verbose]
//
// Prints a line per disagreement ("DISAGREE BBS day N (MM-DD-YYYY): ...")
// and stops after the first day that has one; ends with a FIGURES line.
// Exit code 0 when the base agreed with the model every day, 1 when it did
// not, 2 when the soak itself could not go on.
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "msgbase/testing/seeded_random.h"
#include "platform/posix_file_system.h"
#include "tools/soak/fnv_hash.h"
#include "tools/soak/soak_check.h"
#include "tools/soak/soak_model.h"
#include "tools/soak/soak_plan.h"
#include "tools/soak/soak_runner.h"

namespace tarnway::soak {
namespace {

namespace fs = std::filesystem;

struct Options {
  std::string bbs;
  std::string tool;
  std::string dir;
  std::string faketime;
  int days = 365;
  std::uint64_t seed = 1;
  CivilDate start{2023, 7, 1};
  SoakRules rules;
  std::string broken;
  bool disturb = true;
  bool verbose = false;
};

enum class Disturbance { kNone, kKill, kFullDisk, kFailedCall, kTmpfs };

const char* NameOf(Disturbance d) {
  switch (d) {
    case Disturbance::kNone: return "none";
    case Disturbance::kKill: return "kill";
    case Disturbance::kFullDisk: return "full disk (strace ENOSPC)";
    case Disturbance::kFailedCall: return "failed call (strace EIO)";
    case Disturbance::kTmpfs: return "full tmpfs";
  }
  return "";
}

struct Figures {
  int days = 0;
  int packets = 0;
  int skipped = 0;
  int arj = 0;
  int runs = 0;
  int reruns = 0;
  int kills = 0;
  int kills_in_time = 0;  // the kill came before the run ended
  int full_disks = 0;
  int failed_calls = 0;
  int tmpfs = 0;
  int disturbed_failed = 0;  // disturbed runs that did not complete
  int left_old = 0;          // disturbed runs after which the base was the old one
  int left_new = 0;
  int repacks = 0;
  int old_replies_moved = 0;  // days O_REPLIES had another number than [8]'s
  int unpruned = 0;           // disturbed runs that left an index for the next to prune
  std::int64_t imported = 0;
  std::int64_t unlisted = 0;
  std::int64_t purged = 0;
  std::int64_t zip_leftovers = 0;
  int lost_while_marked = 0;  // packets a kill left only in zip's copy
  CheckCounts checks;
  int disagreements = 0;
  double seconds = 0;
};

std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

void FreshDirectory(const std::string& dir) {
  std::error_code ignored;
  fs::remove_all(dir, ignored);
  fs::create_directories(dir);
}

std::vector<std::string> Entries(const std::string& dir) {
  std::vector<std::string> names;
  std::error_code ignored;
  for (const auto& entry : fs::directory_iterator(dir, ignored)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// The value line of entry `n` (1 to 18) of a settings file.
std::optional<std::string> SettingsValue(const std::string& path, int n) {
  std::istringstream in(ReadBytes(path));
  std::string line;
  for (int i = 0; i < 2 * n && std::getline(in, line); ++i) {
    if (i == 2 * n - 1) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      return line;
    }
  }
  return std::nullopt;
}

class BbsSoak {
 public:
  BbsSoak(const Options& options, const BbsProfile& profile)
      : o_(options),
        profile_(profile),
        root_(options.dir + "/" + profile.id + "/"),
        planner_(profile, options.seed, options.start),
        chance_(options.seed ^ FnvHash("disturbances of " + profile.id)) {}

  // The BBS's directory and the settings file its user starts with.
  void Setup();
  // False when the base disagreed with the model this day.
  bool Day(int day);
  Figures& figures() { return figures_; }

 private:
  struct DayState;
  struct DayRun;
  Disturbance Draw();
  [[noreturn]] void Abandon(int day, const std::string& why);
  // Puts the packet directory on a tmpfs with less room than the run needs;
  // the directory the day's runs then work in.
  std::string MountSmallDisk(int day, const DayState& state);
  void UnmountSmallDisk();
  void CountDisturbance(const DayRun& run, const ProgramEnd& first);
  // After a disturbed run: the base whole old or whole new, the packet and
  // the settings as they may be; then the user's rerun.
  void JudgeDisturbedRun(const DayPlan& plan, DayState& state, const ProgramEnd& first,
                         DayRun& run);
  // The day's end against the model: the base, the repack date, the packet.
  void CheckOutcome(const DayPlan& plan, DayState& state, DayRun& run);
  bool MakePacket(const DayPlan& plan);
  // Runs the tool on the day's packet in `at` + `work`, disturbed as asked;
  // `how` (when given) gets the disturbance as the soak made it.
  ProgramEnd RunTool(const std::string& at, const std::string& work, const DayPlan& plan,
                     Disturbance disturbance, std::string* how = nullptr);
  // "old", "new", "absent" or "other", with the disagreements of "other".
  // After a disturbance the new base may hold indexes the run could not
  // prune: the model's new base is then the one with them left unpruned.
  std::string ArchiveState(const std::string& at, DayState& state, bool disturbed,
                           std::vector<std::string>* why);
  // "intact", "marked", "deleted", "lost while marked" or "damaged".
  std::string PacketState(const std::string& at, const DayState& state);
  bool IsMarkedPacket(const std::string& path);
  // The records the model's base lists in the index file `index`.
  std::size_t ExpectedRecords(const ModelBase& base, const std::string& index) const;
  std::vector<std::string> PendingLeftovers(const std::string& at);
  void Report(int day, const DayPlan& plan, const std::vector<std::string>& problems);

  const Options& o_;
  const BbsProfile& profile_;
  const std::string root_;
  std::unique_ptr<Model> model_;
  ModelBase base_;
  Planner planner_;
  SeededRandom chance_;
  // How long an undisturbed run takes now (the runs grow with the base);
  // 0 until one has run.
  double run_micros_ = 0;
  Figures figures_;
  PosixFileSystem host_;
};

// How the day's runs went.
struct BbsSoak::DayRun {
  Disturbance disturbance = Disturbance::kNone;
  std::string how;  // the disturbance as made: "kill after 5123 us"
  std::string at;   // the directory holding the packet directory
  bool completed = false;
  bool rerun = false;
  std::vector<std::string> problems;
};

// What one day starts from.
struct BbsSoak::DayState {
  const DayPlan* plan = nullptr;
  int day = 0;
  bool unpruned = false;      // the new base is the one with indexes left unpruned
  std::string packet;         // the packet's bytes as fetched
  bool arj = false;
  bool had_archive = false;
  std::string old_archive;    // the stored base before the day
  ModelBase before;
  ModelBase after;
  DayEffect effect;
};

void BbsSoak::Setup() {
  std::array<std::string, 18> values = profile_.settings;
  values[6] = DateText(CivilFromDays(DaysFromCivil(o_.start) - 1));
  model_ = std::make_unique<Model>(o_.rules, ReadModelSettings(o_.rules, values), profile_.user);
  base_.last_repack = values[6];
  FreshDirectory(root_);
  fs::create_directories(root_ + "pk");
  // The settings file as the user wrote it: only the positions of the value
  // lines count, not the descriptions.
  std::string text;
  for (std::size_t i = 0; i < values.size(); ++i) {
    text += "[" + std::to_string(i + 1) + "] set for the soak\r\n" + values[i] + "\r\n";
  }
  WriteBytes(root_ + "pk/" + profile_.id + ".SET", text);
}

Disturbance BbsSoak::Draw() {
  const std::uint32_t u = chance_.Below(100);
  if (!o_.disturb) return Disturbance::kNone;
  if (u < 9) return Disturbance::kKill;
  if (u < 13) return Disturbance::kFullDisk;
  if (u < 16) return Disturbance::kFailedCall;
  if (u < 18 && PrivateMountsAvailable()) return Disturbance::kTmpfs;
  return Disturbance::kNone;
}

bool BbsSoak::MakePacket(const DayPlan& plan) {
  const std::string gen = root_ + "gen/";
  FreshDirectory(gen);
  if (BuildPacket(profile_, plan).WriteTo(host_, gen) != kOk) return false;
  const std::string packet = fs::absolute(root_ + "pk/" + profile_.id + ".QWK").string();
  std::error_code ignored;
  fs::remove(packet, ignored);
  std::vector<std::string> argv = plan.arj ? std::vector<std::string>{"arj", "a", "-e", "-y", packet}
                                           : std::vector<std::string>{"zip", "-qX", packet};
  for (const std::string& name : Entries(gen)) argv.push_back(name);
  return RunHelper(argv, gen);
}

ProgramEnd BbsSoak::RunTool(const std::string& at, const std::string& work,
                            const DayPlan& plan, Disturbance disturbance, std::string* how) {
  FreshDirectory(at + work);
  std::vector<std::string> argv;
  std::int64_t kill_after = -1;
  switch (disturbance) {
    case Disturbance::kFullDisk: {
      // From the Nth write of each process on, N spread over the run's writes.
      const std::uint32_t e = chance_.Below(12);
      const std::uint32_t n = (1u << e) + chance_.Below(1u << e);
      argv = {"strace", "-f", "-qq", "-o", "/dev/null", "-e", "trace=write",
              "-e", "inject=write:error=ENOSPC:when=" + std::to_string(n) + "+"};
      break;
    }
    case Disturbance::kFailedCall: {
      // One call fails; opens only after those of the dynamic loader, which
      // would otherwise lose the fake clock.
      static const std::array<const char*, 8> kCalls = {
          "openat", "rename", "renameat2", "unlink", "unlinkat", "fsync", "ftruncate", "fchmod"};
      const std::string call = kCalls[chance_.Below(kCalls.size())];
      const std::uint32_t n = call == "openat" ? 20 + chance_.Below(200) : 1 + chance_.Below(40);
      argv = {"strace", "-f", "-qq", "-o", "/dev/null", "-e", "trace=" + call,
              "-e", "inject=" + call + ":error=EIO:when=" + std::to_string(n)};
      break;
    }
    case Disturbance::kKill:
      // An instant within the run, or a little after its end.
      kill_after = static_cast<std::int64_t>(chance_.Below(1'000'000) * 1.1e-6 *
                                             (run_micros_ > 0 ? run_micros_ : 100'000));
      break;
    default:
      break;
  }
  for (const std::string& arg :
       {std::string("env"), "FAKETIME=" + plan.run_clock, "LD_PRELOAD=" + o_.faketime, o_.tool,
        "pk/" + profile_.id + ".QWK", work + "/"}) {
    argv.push_back(arg);
  }
  if (how != nullptr) {
    *how = NameOf(disturbance);
    if (kill_after >= 0) *how += " after " + std::to_string(kill_after) + " us";
    if (disturbance == Disturbance::kFullDisk || disturbance == Disturbance::kFailedCall) {
      *how += " (" + argv[8] + ")";
    }
  }
  ++figures_.runs;
  return RunProgram({argv, at, root_ + "day.log", {}}, kill_after);
}

std::string BbsSoak::ArchiveState(const std::string& at, DayState& state, bool disturbed,
                                  std::vector<std::string>* why) {
  const std::string archive = at + "pk/" + profile_.id + ".TWY";
  if (!fs::exists(archive)) return state.had_archive ? "absent" : "old";
  if (state.had_archive && ReadBytes(archive) == state.old_archive) return "old";
  const std::string check = root_ + "check/";
  FreshDirectory(check);
  if (!RunHelper({"unzip", "-qq", "-o", fs::absolute(archive).string(), "-d", "."}, check)) {
    why->push_back("the stored base " + archive + " does not unpack");
    return "other";
  }
  const BaseView view = ReadBase(check);
  CheckCounts counts;
  *why = Compare(*model_, state.after, view, &counts);
  if (!why->empty() && disturbed && !state.unpruned) {
    // Pruning only ages the base: an index it could not cut (or erase,
    // empty) keeps its records until the next run prunes it.
    std::set<std::string> unpruned;
    for (const auto& [name, seen] : view.indexes) {
      const std::size_t expected = ExpectedRecords(state.after, name);
      if (seen.size() > expected || (seen.empty() && expected == 0)) unpruned.insert(name);
    }
    DayEffect effect;
    ModelBase left = model_->Import(state.before, *state.plan, state.day, &effect, unpruned);
    CheckCounts left_counts;
    if (!unpruned.empty() && Compare(*model_, left, view, &left_counts).empty()) {
      ++figures_.unpruned;
      left.last_repack = state.after.last_repack;
      state.after = std::move(left);
      state.effect = effect;
      state.unpruned = true;
      why->clear();
      counts = left_counts;
    }
  }
  if (!why->empty()) return "other";
  figures_.checks.lists += counts.lists;
  figures_.checks.messages += counts.messages;
  return "new";
}

std::size_t BbsSoak::ExpectedRecords(const ModelBase& base, const std::string& index) const {
  if (index == "PERSONAL.NDX") return base.personal.size();
  if (index == model_->OldRepliesKey(base) + ".NDX") return base.old_replies.size();
  for (const auto& [conference, list] : base.conferences) {
    if (ConferenceKey(conference) + ".NDX" == index) return list.size();
  }
  return 0;
}

bool BbsSoak::IsMarkedPacket(const std::string& path) {
  const std::string x = root_ + "packet/";
  FreshDirectory(x);
  if (!RunHelper({"unzip", "-qq", "-o", fs::absolute(path).string(), "-d", "."}, x)) return false;
  // The packet's own files, and the dummy file beside them.
  const std::vector<std::string> files = Entries(root_ + "gen/");
  std::vector<std::string> want = files;
  want.push_back("PACKED");
  std::sort(want.begin(), want.end());
  if (Entries(x) != want) return false;
  for (const std::string& name : files) {
    if (ReadBytes(x + name) != ReadBytes(root_ + "gen/" + name)) return false;
  }
  return true;
}

std::string BbsSoak::PacketState(const std::string& at, const DayState& state) {
  const std::string packet = at + "pk/" + profile_.id + ".QWK";
  if (!fs::exists(packet)) {
    // zip marks a packet by writing the marked one under a name of its own,
    // removing the packet and renaming: killed in between, it leaves the
    // marked packet under zip's name only.
    for (const std::string& name : Entries(at + "pk")) {
      if (name.rfind("zi", 0) == 0 && IsMarkedPacket(at + "pk/" + name)) return "lost while marked";
    }
    return "deleted";
  }
  if (ReadBytes(packet) == state.packet) return "intact";
  if (state.arj) return "damaged";
  return IsMarkedPacket(packet) ? "marked" : "damaged";
}

std::vector<std::string> BbsSoak::PendingLeftovers(const std::string& at) {
  std::vector<std::string> pending;
  for (const std::string& name : Entries(at + "pk")) {
    // A run's own directory (BBSID.PID.$RN), the settings file's temporary
    // name (BBSID.PID.$ST), a pending archive of older runs (.NEW).
    const bool own = name.rfind(profile_.id + ".", 0) == 0 &&
                     (name.ends_with(".$RN") || name.ends_with(".$ST") || name.ends_with(".NEW"));
    if (own) pending.push_back(name);
    // zip's own temporary files, which a killed zip leaves.
    if (name.rfind("zi", 0) == 0) {
      ++figures_.zip_leftovers;
      std::error_code ignored;
      fs::remove(at + "pk/" + name, ignored);
    }
  }
  return pending;
}

void BbsSoak::Report(int day, const DayPlan& plan, const std::vector<std::string>& problems) {
  for (const std::string& problem : problems) {
    std::cout << "DISAGREE " << profile_.id << " day " << day + 1 << " (" << DateText(plan.date)
              << "): " << problem << "\n";
  }
  if (!problems.empty()) {
    figures_.disagreements += static_cast<int>(problems.size());
    std::error_code ignored;
    fs::copy_file(root_ + "day.log", root_ + "day-" + std::to_string(day + 1) + ".log",
                  fs::copy_options::overwrite_existing, ignored);
    std::cout << "DISAGREE " << profile_.id << " the runs of that day logged to " << root_
              << "day-" << day + 1 << ".log\n";
  }
  std::cout.flush();
}

bool BbsSoak::Day(int day) {
  const DayPlan plan = planner_.Next();
  ++figures_.days;
  if (!plan.fetched) {
    ++figures_.skipped;
    if (o_.verbose) std::cout << profile_.id << " day " << day + 1 << ": no packet\n";
    return true;
  }
  WriteBytes(root_ + "day.log", "");
  if (!MakePacket(plan)) Abandon(day, "the packet could not be made");
  ++figures_.packets;
  if (plan.arj) ++figures_.arj;

  DayState state;
  state.plan = &plan;
  state.day = day;
  state.arj = plan.arj;
  state.packet = ReadBytes(root_ + "pk/" + profile_.id + ".QWK");
  const std::string archive = root_ + "pk/" + profile_.id + ".TWY";
  state.had_archive = fs::exists(archive);
  if (state.had_archive) state.old_archive = ReadBytes(archive);
  state.before = base_;
  state.after = model_->Import(base_, plan, day, &state.effect);

  DayRun run;
  run.at = root_;
  run.disturbance = Draw();
  if (run.disturbance == Disturbance::kTmpfs) run.at = MountSmallDisk(day, state);
  const std::vector<std::string> leftovers = PendingLeftovers(run.at);
  const ProgramEnd first = RunTool(run.at, "w", plan, run.disturbance, &run.how);
  if (ReadBytes(root_ + "day.log").find("cannot be preloaded") != std::string::npos) {
    Abandon(day, "a run lost its fake clock (see " + root_ + "day.log)");
  }
  run.completed = first.exit_code == 0;
  if (run.disturbance == Disturbance::kNone) {
    if (!run.completed) {
      run.problems.push_back("the run ended with exit code " + std::to_string(first.exit_code));
    } else {
      const auto micros = static_cast<double>(first.micros);
      run_micros_ = run_micros_ > 0 ? 0.7 * run_micros_ + 0.3 * micros : micros;
      for (const std::string& name : PendingLeftovers(run.at)) {
        if (std::find(leftovers.begin(), leftovers.end(), name) != leftovers.end()) {
          run.problems.push_back("the run left " + name + ", which an earlier run left, in place");
        }
      }
    }
  } else {
    CountDisturbance(run, first);
    JudgeDisturbedRun(plan, state, first, run);
  }
  if (run.problems.empty()) CheckOutcome(plan, state, run);
  if (run.disturbance == Disturbance::kTmpfs) UnmountSmallDisk();

  if (state.effect.repacked) ++figures_.repacks;
  if (state.effect.old_replies_moved) ++figures_.old_replies_moved;
  figures_.imported += state.effect.imported;
  figures_.unlisted += state.effect.unlisted;
  figures_.purged += state.effect.purged;
  if (o_.verbose || !run.problems.empty()) {
    std::cout << profile_.id << " day " << day + 1 << " (" << DateText(plan.date) << "): "
              << plan.messages.size() << " messages" << (plan.arj ? " (arj)" : "")
              << (state.effect.repacked ? ", repack" : "")
              << (run.disturbance != Disturbance::kNone
                      ? ", " + run.how
                      : "")
              << (run.rerun ? ", rerun" : "")
              << (run.problems.empty() ? ": agrees" : ": DISAGREES") << "\n";
  }
  Report(day, plan, run.problems);
  base_ = state.after;
  return run.problems.empty();
}

void BbsSoak::Abandon(int day, const std::string& why) {
  std::cout << "soak: " << profile_.id << " day " << day + 1 << ": " << why << "\n";
  std::exit(2);
}

std::string BbsSoak::MountSmallDisk(int day, const DayState& state) {
  // The packet directory and the work directory on a disk with room for
  // the packet directory as it is and some of what the run needs.
  std::int64_t used = 0;
  for (const auto& entry : fs::recursive_directory_iterator(root_ + "pk")) {
    const std::int64_t size =
        entry.is_regular_file() ? static_cast<std::int64_t>(entry.file_size()) : 0;
    used += (size + 4095) / 4096 * 4096 + 4096;
  }
  const std::int64_t need = 3 * static_cast<std::int64_t>(state.old_archive.size()) +
                            3 * static_cast<std::int64_t>(state.packet.size()) + 256 * 1024;
  const std::int64_t size = used + 16384 + chance_.Below(static_cast<std::uint32_t>(need));
  const std::string disk = root_ + "disk/";
  FreshDirectory(disk);
  if (!MountTmpfs(disk, size)) Abandon(day, "the tmpfs could not be mounted");
  fs::copy(root_ + "pk", disk + "pk", fs::copy_options::recursive);
  return disk;
}

void BbsSoak::UnmountSmallDisk() {
  // The packet directory back to its place on the ordinary disk.
  const std::string disk = root_ + "disk/";
  std::error_code ignored;
  fs::remove_all(root_ + "pk", ignored);
  fs::copy(disk + "pk", root_ + "pk", fs::copy_options::recursive);
  UnmountTmpfs(disk);
}

void BbsSoak::CountDisturbance(const DayRun& run, const ProgramEnd& first) {
  switch (run.disturbance) {
    case Disturbance::kKill:
      ++figures_.kills;
      if (first.killed) ++figures_.kills_in_time;
      break;
    case Disturbance::kFullDisk: ++figures_.full_disks; break;
    case Disturbance::kFailedCall: ++figures_.failed_calls; break;
    case Disturbance::kTmpfs: ++figures_.tmpfs; break;
    case Disturbance::kNone: break;
  }
  if (!run.completed) ++figures_.disturbed_failed;
}

void BbsSoak::JudgeDisturbedRun(const DayPlan& plan, DayState& state,
                                const ProgramEnd& first, DayRun& run) {
  // Room again for what follows.
  if (run.disturbance == Disturbance::kTmpfs) ResizeTmpfs(run.at, std::int64_t{1} << 30);
  // Whole old or whole new, and nothing recorded or disposed of over the
  // old base.
  std::vector<std::string> why;
  const std::string stored = ArchiveState(run.at, state, true, &why);
  const std::string packet = PacketState(run.at, state);
  const std::string repack =
      SettingsValue(run.at + "pk/" + profile_.id + ".SET", 7).value_or("?");
  const std::string what = "after a disturbed run (" + run.how +
                           ", exit code " + std::to_string(first.exit_code) + "): ";
  std::vector<std::string>& problems = run.problems;
  if (stored == "old") ++figures_.left_old;
  if (stored == "new") ++figures_.left_new;
  if (stored == "absent" || stored == "other") {
    problems.push_back(what + "the stored base is neither the old one nor the new one" +
                       (stored == "absent" ? " (it is gone)" : ""));
    for (const std::string& line : why) problems.push_back(what + line);
  }
  if (packet == "damaged") problems.push_back(what + "the packet is damaged");
  if (packet == "lost while marked" && o_.rules.marking_keeps_packet) {
    problems.push_back(what + "the packet is gone; only zip's marked copy of it is left");
  }
  if (stored == "old" && packet != "intact") {
    problems.push_back(what + "the packet is " + packet + " while the base is the old one");
  }
  if (stored == "old" && repack != state.before.last_repack) {
    problems.push_back(what + "the settings record a repack on " + repack +
                       " over the old base (last repack " + state.before.last_repack + ")");
  }
  if (run.completed && stored != "new") {
    problems.push_back(what + "the run succeeded but did not store the new base");
  }
  // The user opens the packet again, as a reader shows it, when the run
  // did not complete.
  if (problems.empty() && !run.completed && (packet == "intact" || packet == "marked")) {
    const ProgramEnd again = RunTool(run.at, "w2", plan, Disturbance::kNone);
    ++figures_.reruns;
    run.rerun = true;
    if (again.exit_code != 0) {
      problems.push_back(what + "the rerun ended with exit code " +
                         std::to_string(again.exit_code));
    }
  }
}

void BbsSoak::CheckOutcome(const DayPlan& plan, DayState& state, DayRun& run) {
  std::vector<std::string>& problems = run.problems;
  // A base that a disturbed run stored was judged, and taken for the new
  // one, above; one the user's rerun stored comes from an undisturbed run.
  std::vector<std::string> why;
  const std::string stored = ArchiveState(run.at, state, false, &why);
  if (stored == "old" || stored == "absent") {
    problems.push_back(stored == "old" ? "the stored base is still the old one"
                                       : "there is no stored base");
  }
  problems.insert(problems.end(), why.begin(), why.end());

  // The repack date: the model's, or after a disturbance the one before it
  // when the repack's base was stored but its date was not (the next run
  // repacks again); from here on the model goes by what the file says.
  ++figures_.checks.lists;
  const std::string repack =
      SettingsValue(run.at + "pk/" + profile_.id + ".SET", 7).value_or("?");
  const bool disturbed = run.disturbance != Disturbance::kNone;
  if (repack == state.after.last_repack || (disturbed && repack == state.before.last_repack)) {
    state.after.last_repack = repack;
  } else {
    problems.push_back("the settings record the last repack on " + repack + ", the model on " +
                       state.after.last_repack);
  }

  ++figures_.checks.lists;
  const char disposal = model_->settings().delete_packet;
  const std::string want = disposal == 'Y' ? "deleted" : plan.arj ? "intact" : "marked";
  const std::string packet = PacketState(run.at, state);
  // A disturbed run that succeeded may have failed to dispose of the
  // packet; it says so, and the base lists the packet as imported.
  const bool undisposed = disturbed && run.completed && !run.rerun && packet == "intact";
  const bool lost =
      want == "marked" && packet == "lost while marked" && !o_.rules.marking_keeps_packet;
  if (lost) ++figures_.lost_while_marked;
  if (packet != want && !undisposed && !lost) {
    problems.push_back("the packet is " + packet + ", where the settings ask for it " +
                       (want == "intact" ? "kept" : want));
  }
}

int Usage(const std::string& why) {
  std::cerr << "tarnway-soak: " << why << "\n"
            << "usage: tarnway-soak --bbs ALPHA|BRAVO|CHARLIE --tool PATH --dir DIR --faketime LIB\n"
               "           [--days N] [--seed S] [--start YYYY-MM-DD] [--rule NAME=VALUE]...\n"
               "           [--old-rules] [--break limit-oldest|age-off-by-one|formula-days]\n"
               "           [--no-disturbances] [--verbose]\n";
  return 2;
}

int Main(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string name = argv[i];
    if (name == "--no-disturbances") {
      o.disturb = false;
      continue;
    }
    if (name == "--verbose") {
      o.verbose = true;
      continue;
    }
    if (name == "--old-rules") {
      UseOldRules(o.rules);
      continue;
    }
    if (i + 1 >= argc) return Usage(name + " needs a value");
    const std::string value = argv[++i];
    std::string why;
    if (name == "--bbs") {
      o.bbs = value;
    } else if (name == "--tool") {
      o.tool = fs::absolute(value).string();
    } else if (name == "--dir") {
      o.dir = fs::absolute(value).string();
    } else if (name == "--faketime") {
      o.faketime = value;
    } else if (name == "--days") {
      o.days = std::stoi(value);
    } else if (name == "--seed") {
      o.seed = std::stoull(value);
    } else if (name == "--start") {
      if (value.size() != 10) return Usage("--start takes YYYY-MM-DD");
      o.start = {std::stoi(value.substr(0, 4)), std::stoi(value.substr(5, 2)),
                 std::stoi(value.substr(8, 2))};
    } else if (name == "--rule") {
      if (!SetRule(o.rules, value, &why)) return Usage(why);
    } else if (name == "--break") {
      if (!BreakRule(o.rules, value)) return Usage("no rule to break is called " + value);
      o.broken = value;
    } else {
      return Usage("unknown option " + name);
    }
  }
  const BbsProfile* profile = FindProfile(o.bbs);
  if (profile == nullptr) return Usage("no BBS is called " + o.bbs);
  if (o.tool.empty() || o.dir.empty() || o.faketime.empty()) {
    return Usage("--tool, --dir and --faketime are needed");
  }

  AdoptOrphans();
  std::cout << profile->id << ": " << o.days << " days from " << DateText(o.start) << ", seed "
            << o.seed << ", rules " << Describe(o.rules)
            << (o.broken.empty() ? "" : " (broken on purpose: " + o.broken + ")")
            << (PrivateMountsAvailable() ? "" : "; no tmpfs (not root)") << "\n";
  BbsSoak soak(o, *profile);
  soak.Setup();
  const auto start = std::chrono::steady_clock::now();
  bool agreed = true;
  for (int day = 0; day < o.days && agreed; ++day) agreed = soak.Day(day);
  Figures& f = soak.figures();
  f.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::cout << "FIGURES bbs=" << profile->id << " days=" << f.days << " packets=" << f.packets
            << " skipped=" << f.skipped << " arj=" << f.arj << " runs=" << f.runs
            << " reruns=" << f.reruns << " kills=" << f.kills << " kills_in_time=" << f.kills_in_time
            << " full_disks=" << f.full_disks << " failed_calls=" << f.failed_calls
            << " tmpfs=" << f.tmpfs << " disturbed_failed=" << f.disturbed_failed
            << " left_old=" << f.left_old << " left_new=" << f.left_new << " repacks=" << f.repacks
            << " old_replies_moved=" << f.old_replies_moved << " unpruned=" << f.unpruned
            << " imported=" << f.imported << " unlisted=" << f.unlisted << " purged=" << f.purged
            << " zip_leftovers=" << f.zip_leftovers << " lost_while_marked=" << f.lost_while_marked
            << " checks_lists=" << f.checks.lists
            << " checks_messages=" << f.checks.messages << " disagreements=" << f.disagreements
            << " seconds=" << static_cast<long>(f.seconds) << "\n";
  return agreed ? 0 : 1;
}

}  // namespace
}  // namespace tarnway::soak

int main(int argc, char** argv) { return tarnway::soak::Main(argc, argv); }
