#include "bench/stage_bench.h"

#include <cstdio>
#include <utility>
#include <vector>

#include "bench/bench_host.h"
#include "bench/data_set.h"
#include "bench/plain_files.h"
#include "common/packet_info.h"
#include "config/bbs_settings.h"
#include "msgbase/index_pruning.h"
#include "msgbase/message_import.h"
#include "msgbase/repack.h"
#include "platform/posix_file_system.h"
#include "platform/wildcard.h"

namespace tarnway::bench {

namespace {

PacketInfo BenchPacket() {
  PacketInfo packet;
  packet.BbsId = kBbsId;
  packet.BbsName = std::string(kBbsId) + " BBS";
  packet.PacketDate = DateDaysAgo(0);
  packet.PacketTime = kPacketTime;
  packet.UserName = kUser;
  return packet;
}

// Every message young enough to be kept, and no index cut.
BbsSettings KeepEverything() {
  BenchHost host;
  BbsSettings settings = DefaultBbsSettings(host.clock);
  settings.PurgeMsgDays = 36500;
  settings.MaxMsgsPerConf = 2000000000;
  settings.StampNewMsgs = 'C';
  settings.OldRepliesConf = kOldRepliesKey;
  return settings;
}

bool IsPacketIndex(const std::string& name) { return WildcardMatch("*.NDX", name); }

std::string Staged(const std::string& name) {
  if (SameName(name, "MESSAGES.DAT")) return "MESSAGES.TMP";
  return name.substr(0, name.find('.')) + ".IDX";
}

// The work directory as the import finds it: the base's files, and beside
// them the packet's message file and indexes under their staged names.
void StageWorkDirectory(const StageOptions& o, const std::string& work) {
  FreshDirectory(work);
  CopyFiles(o.base_dir, work);
  for (const std::string& name : FileNames(o.packet_dir)) {
    if (SameName(name, "MESSAGES.DAT") || IsPacketIndex(name)) {
      CopyOneFile(o.packet_dir + "/" + name, work + "/" + Staged(name));
    }
  }
}

// The physical floor of the import: the packet's message file appended to
// MESSAGES.DAT, and each index written anew as the packet's records followed
// by the old ones. The .NEW files stand for the rewritten indexes.
void ImportFloor(const std::string& work) {
  std::vector<std::string> done;
  for (const std::string& name : FileNames(work)) {
    if (!WildcardMatch("*.IDX", name)) continue;
    const std::string key = name.substr(0, name.find('.'));
    const std::string rewritten = work + "/" + key + ".NEW";
    PlainCopy(work + "/" + name, rewritten, false);
    if (FileSize(work + "/" + key + ".NDX") >= 0) PlainCopy(work + "/" + key + ".NDX", rewritten, true);
    done.push_back(key);
  }
  // The old-replies index has no packet index; its old records move all the same.
  if (FileSize(work + "/" + std::string(kOldRepliesKey) + ".NDX") >= 0) {
    PlainCopy(work + "/" + std::string(kOldRepliesKey) + ".NDX",
              work + "/" + std::string(kOldRepliesKey) + ".NEW", false);
  }
  if (!PlainCopy(work + "/MESSAGES.TMP", work + "/MESSAGES.DAT", true)) {
    Die("the plain append of MESSAGES.TMP failed in " + work);
  }
}

// Runs `subject` and `floor` in an order that alternates with the round, so
// that neither always finds the caches as the other left them.
template <typename Subject, typename Floor>
void TimePair(int round, PairedTimes& times, Subject subject, Floor floor) {
  double subject_seconds = 0, floor_seconds = 0;
  for (int turn = 0; turn < 2; ++turn) {
    const bool subject_turn = (turn == 0) == (round % 2 == 0);
    const double start = NowSeconds();
    if (subject_turn) {
      subject();
      subject_seconds = NowSeconds() - start;
    } else {
      floor();
      floor_seconds = NowSeconds() - start;
    }
  }
  times.Add(subject_seconds, floor_seconds);
}

// The cuts pruning will make with `max_msgs` records per index: name and the
// size kept, for the plain floor.
std::vector<std::pair<std::string, std::int64_t>> PlannedCuts(const std::string& work,
                                                              std::int64_t max_msgs) {
  std::vector<std::pair<std::string, std::int64_t>> cuts;
  for (const std::string& name : FileNames(work)) {
    if (!WildcardMatch("*.NDX", name)) continue;
    const std::int64_t records = FileSize(work + "/" + name) / 5;
    if (records > max_msgs) cuts.emplace_back(name.substr(0, name.find('.')), max_msgs * 5);
  }
  return cuts;
}

// What the restore of the packet's files leaves after the import: the staged
// message file and indexes are gone.
void RemoveStagedFiles(const std::string& work) {
  for (const std::string& name : FileNames(work)) {
    if (SameName(name, "MESSAGES.TMP") || WildcardMatch("*.IDX", name)) {
      std::remove((work + "/" + name).c_str());
    }
  }
}

std::int64_t Pieces(std::int64_t bytes, std::int64_t piece) { return (bytes + piece - 1) / piece; }

ImportShape MeasureShape(const std::string& before, const std::string& after_dat) {
  ImportShape shape;
  shape.packet_blocks = FileSize(before + "/MESSAGES.TMP") / 128;
  const std::int64_t old_blocks = FileSize(before + "/MESSAGES.DAT") / 128;
  shape.imported_blocks = FileSize(after_dat) / 128 - old_blocks;
  for (const std::string& name : FileNames(before)) {
    if (KindOf(name, kOldRepliesKey) != FileKind::kIndex) continue;
    const std::int64_t bytes = FileSize(before + "/" + name);
    if (WildcardMatch("*.IDX", name)) {
      shape.packet_records += bytes / 5;
      shape.index_batches += Pieces(bytes, 400 * 5);
      ++shape.conference_files;
    } else {
      shape.old_index_bytes += bytes;
      shape.old_index_pieces += Pieces(bytes, 20000);
    }
  }
  return shape;
}

// A counted import: it warms the caches and the code, and its calls on the
// message base are the figures of the counting layer.
template <typename Figures>
void CountedImport(const StageOptions& o, const std::string& work, Figures* figures) {
  const std::string shape_dir = o.scratch + "/shape";
  StageWorkDirectory(o, work);
  StageWorkDirectory(o, shape_dir);
  PosixFileSystem posix;
  RecordingFileSystem counting(posix);
  BenchHost host(counting);
  if (ImportMessages(host.env, work + "/", KeepEverything(), BenchPacket()) != kOk) {
    Die("the counted import failed");
  }
  figures->messages = CountCalls(counting, FileKind::kMessages, kOldRepliesKey);
  figures->indexes = CountCalls(counting, FileKind::kIndex, kOldRepliesKey);
  figures->lists = CountCalls(counting, FileKind::kList, kOldRepliesKey);
  figures->shape = MeasureShape(shape_dir, work + "/MESSAGES.DAT");
  figures->shape.list_records = figures->lists.record_writes;
  RemoveTree(shape_dir);
}

// One round of the import against its floor. Each round starts with nothing
// left to write back; its own files are then as fresh as an unpacked base is
// when the stages run on it.
void TimeImportRound(const StageOptions& o, BenchHost& host, int round, PairedTimes& times,
                     const std::string& work, const std::string& plain, const BbsSettings& keep,
                     const PacketInfo& packet) {
  SettleFileSystem();
  StageWorkDirectory(o, work);
  StageWorkDirectory(o, plain);
  TimePair(
      round, times,
      [&] {
        if (ImportMessages(host.env, work + "/", keep, packet) != kOk) Die("the import failed");
      },
      [&] { ImportFloor(plain); });
}

}  // namespace

ImportFigures RunImportBench(const StageOptions& o) {
  ImportFigures figures;
  const std::string work = o.scratch + "/work";
  const std::string plain = o.scratch + "/plain";
  const PacketInfo packet = BenchPacket();
  const BbsSettings keep = KeepEverything();
  CountedImport(o, work, &figures);
  BenchHost host;
  for (int round = 0; round < o.rounds; ++round) {
    TimeImportRound(o, host, round, figures.import, work, plain, keep, packet);
  }
  RemoveTree(work);
  RemoveTree(plain);
  return figures;
}

StageFigures RunStageBench(const StageOptions& o) {
  StageFigures figures;
  const std::string work = o.scratch + "/work";
  const std::string plain = o.scratch + "/plain";
  const PacketInfo packet = BenchPacket();
  const BbsSettings keep = KeepEverything();
  CountedImport(o, work, &figures);

  BenchHost host;
  for (int round = 0; round < o.rounds; ++round) {
    TimeImportRound(o, host, round, figures.import, work, plain, keep, packet);

    RemoveStagedFiles(work);
    RemoveStagedFiles(plain);
    figures.base_bytes = FileSize(work + "/MESSAGES.DAT");
    SettleFileSystem();
    TimePair(
        round, figures.repack,
        [&] {
          if (RepackMessageBase(host.env, work + "/", keep, packet) != kOk) Die("the repack failed");
        },
        [&] {
          if (!PlainCopy(plain + "/MESSAGES.DAT", plain + "/MESSAGES.NEW", false)) {
            Die("the plain copy of MESSAGES.DAT failed");
          }
        });

    // Each index cut to about half of what a conference holds.
    BbsSettings prune = keep;
    prune.MaxMsgsPerConf = static_cast<std::int32_t>(
        figures.base_bytes / 128 / 8 / (2 * std::max(1, o.conferences)) + 1);
    const auto cuts = PlannedCuts(work, prune.MaxMsgsPerConf);
    SettleFileSystem();
    TimePair(
        round, figures.prune, [&] { PruneConferenceIndexes(host.env, prune, work + "/").IgnoreError(); },
        [&] {
          for (const auto& [key, size] : cuts) PlainTruncate(plain + "/" + key + ".NEW", size);
        });
  }
  RemoveTree(work);
  RemoveTree(plain);
  return figures;
}

}  // namespace tarnway::bench
