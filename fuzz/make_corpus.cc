// Writes the seed corpora of the fuzz targets: packets and bases made by the
// QWK generator and the packet builder, and the tool's own default
// configuration and settings files, bundled in the fuzz input form.
//
//   make_corpus CORPUS_DIR     (writes CORPUS_DIR/<target>/seed-N)
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "config/arc_config.h"
#include "config/bbs_settings.h"
#include "fuzz/fuzz_base.h"
#include "fuzz/fuzz_input.h"
#include "msgbase/testing/packet_builder.h"
#include "msgbase/testing/qwk_generator.h"
#include "platform/testing/test_env.h"

namespace tarnway::fuzz {
namespace {

// The reverse of SplitFiles, as long as no file contains the separator and the target splits into
// enough parts. Empty files keep their place: {"a", "", "7"} gives two separators in a row, so "7"
// is still the third part.
std::string Bundle(const std::vector<std::string>& files) {
  std::string out;
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (i > 0) out += kFileSeparator;
    out += files[i];
  }
  return out;
}

// Numbers the seeds of each target separately, in the order they are added.
class Corpus {
 public:
  explicit Corpus(std::filesystem::path root) : root_(std::move(root)) {}
  void Add(const std::string& target, const std::vector<std::string>& files) {
    const std::filesystem::path dir = root_ / target;
    std::filesystem::create_directories(dir);
    // A new target's count starts at 0, so its first file is seed-1. A second run with the same
    // calls writes over the same names.
    const int n = ++counts_[target];
    // Binary mode keeps line ends as they are. The temporary stream closes at the end of the
    // statement, so the file is complete before the next one is made.
    std::ofstream(dir / ("seed-" + std::to_string(n)), std::ios::binary) << Bundle(files);
  }

 private:
  std::filesystem::path root_;
  std::map<std::string, int> counts_;
};

// The BBS id and user name are the ones FuzzPacketInfo gives, so generated bases and packets match
// what the targets pass to the import and the repack.
GenOptions Options(int messages, int conferences, std::uint64_t seed) {
  GenOptions o;
  o.messages = messages;
  o.conferences = conferences;
  o.bbs = "FUZZ";
  o.user = "JOHN SMITH";
  o.seed = seed;
  o.newfiles = 6;
  return o;
}

void WriteSeeds(Corpus& corpus) {
  TestEnv t;
  t.fs.AddDirectory("cfg/");
  WriteDefaultArcConfig(t.env, "cfg/TARNWAY.CFG");
  WriteDefaultBbsSettings(t.env, "cfg/FUZZ.SET");
  const std::string cfg = t.fs.ReadFile("cfg/TARNWAY.CFG");
  const std::string set = t.fs.ReadFile("cfg/FUZZ.SET");
  const std::string rules = "[001:50:10:2][*:100:*:1][PERSONAL:*:30:*]";

  corpus.Add("settings_fuzzer", {cfg, set});
  BbsSettings edited = DefaultBbsSettings(t.clock);
  edited.ExtraConfRules = rules;
  edited.FileDescMode = 'C';
  edited.DeletePacket = 'Y';
  // Stops here because a failed write would leave the seed without the edited settings it is meant
  // to hold.
  if (WriteBbsSettings(t.env, edited, "cfg/EDITED.SET") != kOk) std::abort();
  corpus.Add("settings_fuzzer", {cfg, t.fs.ReadFile("cfg/EDITED.SET")});

  corpus.Add("conf_rules_fuzzer", {rules, "001"});
  corpus.Add("conf_rules_fuzzer", {"[*:5:3:4]", "PERSONAL"});
  // The last rule has no closing bracket, and its numbers are in hex ("$1F" is 31) and negative.
  corpus.Add("conf_rules_fuzzer", {"[5000:0:0:0] [12:$1F:-3:3", "12"});

  // Edges of the number rules: "$FFFFFFFF" reads as -1, "-2147483648" as 0, and 2147483647 is the
  // largest value. The date with slashes has no dash to split at.
  for (const char* text : {"03-05-1994", "12-31-1993", " 42 ", "$FFFFFFFF",
                           "-2147483648", "2147483647", "01-01-2000", "12/25/1993"}) {
    corpus.Add("dates_text_fuzzer", {text});
  }

  // Packets: their control files, message files and indexes, listings.
  int packet_number = 0;
  for (const auto& [messages, conferences] : {std::pair{3, 2}, std::pair{5, 2},
                                              std::pair{1, 1}}) {
    // The number also serves as the generator's seed below. Packet 2 adds the conference rules and
    // packet 3 a disk limit of 900 bytes.
    const std::string dir = "p" + std::to_string(++packet_number) + "/";
    t.fs.AddDirectory(dir);
    WritePacket(t.fs, dir, Options(messages, conferences, packet_number), nullptr).IgnoreError();
    corpus.Add("control_file_fuzzer", {t.fs.ReadFile(dir + "CONTROL.DAT"), set});
    // The order of the parts decides their names: import_fuzzer stages the first as MESSAGES.TMP
    // and the next four as .IDX files. The fifth is empty here.
    corpus.Add("import_fuzzer",
               {t.fs.ReadFile(dir + "MESSAGES.DAT"), t.fs.ReadFile(dir + "001.NDX"),
                t.fs.ReadFile(dir + "002.NDX"), t.fs.ReadFile(dir + "PERSONAL.NDX"), "",
                packet_number == 2 ? rules : "", packet_number == 3 ? "900" : ""});
    // The empty second part stands for no stored listing; "7" is the purge days.
    corpus.Add("new_files_fuzzer", {t.fs.ReadFile(dir + "NEWFILES.DAT"), "", "7"});
  }
  // Whole packets for the run: CONTROL.DAT, then "NAME\n" and the bytes of
  // each file; one with settings that ask nothing and repack at once.
  BbsSettings quiet = DefaultBbsSettings(t.clock);
  quiet.PromptImport = 'N';
  quiet.PromptRepack = 'N';
  quiet.RepackIntervalDays = 0;
  quiet.FileDescMode = 'C';
  quiet.DeletePacket = 'N';
  if (WriteBbsSettings(t.env, quiet, "cfg/QUIET.SET") != kOk) std::abort();
  for (const char* dir : {"p1/", "p2/"}) {
    // run_fuzzer takes the first part as CONTROL.DAT without a name line, so it goes in front and
    // the loop below skips it.
    std::vector<std::string> parts{t.fs.ReadFile(std::string(dir) + "CONTROL.DAT")};
    for (const std::string& name : t.fs.List(dir)) {
      if (name == "CONTROL.DAT") continue;
      parts.push_back(name + "\n" + t.fs.ReadFile(std::string(dir) + name));
    }
    // The "@" puts the file into the packet directory. The p1 seed has none, so it covers a run
    // that starts without a settings file.
    if (std::string(dir) == "p2/") parts.push_back("@FUZZ.SET\n" + t.fs.ReadFile("cfg/QUIET.SET"));
    corpus.Add("run_fuzzer", parts);
  }

  PacketBuilder unix_packet;
  unix_packet.BbsId("FUZZ").UserName("JOHN SMITH").Conference(1, "General")
      .Conference(7, "Local").UnixLineEnds()
      .Message({.conference = 7, .to = "JOHN SMITH", .body = "Hi"});
  corpus.Add("control_file_fuzzer", {unix_packet.ControlDat()});

  // Bases: message files and indexes as the tool stores them.
  int base_number = 0;
  for (const auto& [messages, days] : {std::pair{4, 3}, std::pair{8, 10}}) {
    const std::string dir = "b" + std::to_string(++base_number) + "/";
    t.fs.AddDirectory(dir);
    // Seeds 11 and 12 keep the bases apart from the packets, which use 1 to 3.
    GenOptions o = Options(messages, 2, 10 + base_number);
    o.days = days;
    // repack_fuzzer looks for this text at the start of the base after a repack.
    o.notice = "Created By Tarnway.";
    WriteBase(t.fs, dir, o, nullptr).IgnoreError();
    corpus.Add("repack_fuzzer",
               {t.fs.ReadFile(dir + "MESSAGES.DAT"), t.fs.ReadFile(dir + "001.NDX"),
                t.fs.ReadFile(dir + "002.NDX"), t.fs.ReadFile(dir + "PERSONAL.NDX"),
                t.fs.ReadFile(dir + "5000.NDX"), base_number == 2 ? rules : "",
                base_number == 2 ? "2000" : ""});
    // Merges the listing of packet p1 with the base's own, so the packet loop has to run first.
    corpus.Add("new_files_fuzzer", {t.fs.ReadFile("p1/NEWFILES.DAT"),
                                    t.fs.ReadFile(dir + "NEWFILES.DAT"), "7",
                                    base_number == 2 ? "300" : ""});
  }
  WriteSmallBase(t, "small/");
  // Only five parts: no conference rules and no disk limit.
  corpus.Add("repack_fuzzer",
             {t.fs.ReadFile("small/MESSAGES.DAT"), t.fs.ReadFile("small/001.NDX"),
              t.fs.ReadFile("small/002.NDX"), t.fs.ReadFile("small/PERSONAL.NDX"),
              t.fs.ReadFile("small/5000.NDX")});
}

}  // namespace
}  // namespace tarnway::fuzz

// Needs exactly one argument, the corpus root; otherwise it prints the usage and returns 2 without
// writing anything.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_corpus CORPUS_DIR\n");
    return 2;
  }
  tarnway::fuzz::Corpus corpus(argv[1]);
  tarnway::fuzz::WriteSeeds(corpus);
  return 0;
}
