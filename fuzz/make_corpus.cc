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
#include "msgbase/imported_packets.h"
#include "msgbase/testing/packet_builder.h"
#include "msgbase/testing/qwk_generator.h"
#include "platform/testing/test_env.h"

namespace tarnway::fuzz {
namespace {

std::string Bundle(const std::vector<std::string>& files) {
  std::string out;
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (i > 0) out += kFileSeparator;
    out += files[i];
  }
  return out;
}

class Corpus {
 public:
  explicit Corpus(std::filesystem::path root) : root_(std::move(root)) {}
  void Add(const std::string& target, const std::vector<std::string>& files) {
    const std::filesystem::path dir = root_ / target;
    std::filesystem::create_directories(dir);
    const int n = ++counts_[target];
    std::ofstream(dir / ("seed-" + std::to_string(n)), std::ios::binary) << Bundle(files);
  }

 private:
  std::filesystem::path root_;
  std::map<std::string, int> counts_;
};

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
  if (WriteBbsSettings(t.env, edited, "cfg/EDITED.SET") != kOk) std::abort();
  corpus.Add("settings_fuzzer", {cfg, t.fs.ReadFile("cfg/EDITED.SET")});

  corpus.Add("conf_rules_fuzzer", {rules, "001"});
  corpus.Add("conf_rules_fuzzer", {"[*:5:3:4]", "PERSONAL"});
  corpus.Add("conf_rules_fuzzer", {"[5000:0:0:0] [12:$1F:-3:3", "12"});

  for (const char* text : {"03-05-1994", "12-31-1993", " 42 ", "$FFFFFFFF",
                           "-2147483648", "2147483647", "01-01-2000", "12/25/1993"}) {
    corpus.Add("dates_text_fuzzer", {text});
  }

  // Packets: their control files, message files and indexes, listings.
  int packet_number = 0;
  for (const auto& [messages, conferences] : {std::pair{3, 2}, std::pair{5, 2},
                                              std::pair{1, 1}}) {
    const std::string dir = "p" + std::to_string(++packet_number) + "/";
    t.fs.AddDirectory(dir);
    WritePacket(t.fs, dir, Options(messages, conferences, packet_number), nullptr).IgnoreError();
    corpus.Add("control_file_fuzzer", {t.fs.ReadFile(dir + "CONTROL.DAT"), set});
    corpus.Add("import_fuzzer",
               {t.fs.ReadFile(dir + "MESSAGES.DAT"), t.fs.ReadFile(dir + "001.NDX"),
                t.fs.ReadFile(dir + "002.NDX"), t.fs.ReadFile(dir + "PERSONAL.NDX"), "",
                packet_number == 2 ? rules : "", packet_number == 3 ? "900" : ""});
    corpus.Add("new_files_fuzzer", {t.fs.ReadFile(dir + "NEWFILES.DAT"), "", "7"});
  }
  // Whole runs: a packet into a new base (asking every question), and into
  // a stored base with its marks, list of imported packets and extended
  // headers, with settings that ask nothing and repack at once; ARJ and LHA
  // packets and bases; a packet the base already holds.
  BbsSettings quiet = DefaultBbsSettings(t.clock);
  quiet.PromptImport = 'N';
  quiet.PromptRepack = 'N';
  quiet.RepackIntervalDays = 0;
  quiet.FileDescMode = 'C';
  quiet.DeletePacket = 'N';
  if (WriteBbsSettings(t.env, quiet, "cfg/QUIET.SET") != kOk) std::abort();
  const std::string quiet_set = t.fs.ReadFile("cfg/QUIET.SET");
  t.fs.AddDirectory("stored/");
  GenOptions stored_options = Options(6, 2, 21);
  stored_options.days = 4;
  stored_options.notice = "Created By Tarnway.";
  WriteBase(t.fs, "stored/", stored_options, nullptr).IgnoreError();
  t.fs.WriteFile("stored/HEADERS.DAT", "[80]\r\nSubject: A subject longer than the header has room for\r\n"
                                       "[100]\r\nMessage-ID: <2@fuzz>\r\n");
  t.fs.WriteFile("stored/FUZZ.RED", std::string("\x01\x00\x03\xFF", 4));
  t.fs.WriteFile("stored/FUZZ.xti", std::string("\x01\x00\x00\x00\x01\x00", 6));
  std::string held;
  PacketFingerprint(t.fs, "p2/", &held).IgnoreError();
  ImportedPackets imported;
  imported.Add(std::string(64, 'a'), "03-01-1994");
  imported.Add(held, "03-04-1994");
  imported.Write(t.fs, "stored/").IgnoreError();

  const std::string zip_bytes = std::string("PK\x03\x04", 4) + "archive";
  const std::string arj_bytes = std::string("\x60\xEA\x28\x00\x1E", 5) + "archive";
  const std::string lha_bytes = "\x1F\x9A-lh5-archive";
  struct RunSeed {
    const char* packet_dir;
    const char* packet_kind;  // the packet's first bytes
    const char* base_kind;    // the stored base's; nullptr: a new base
    bool quiet;
  };
  for (const RunSeed& seed : {RunSeed{"p1/", "zip", nullptr, false},
                              RunSeed{"p3/", "zip", "zip", true},
                              RunSeed{"p1/", "arj", "lha", true},
                              RunSeed{"p3/", "lha", "arj", false},
                              RunSeed{"p2/", "zip", "zip", true}}) {
    const std::string dir = seed.packet_dir;
    auto kind_bytes = [&](const std::string& kind) {
      return kind == "zip" ? zip_bytes : kind == "arj" ? arj_bytes : lha_bytes;
    };
    std::vector<std::string> parts{t.fs.ReadFile(dir + "CONTROL.DAT")};
    for (const std::string& name : t.fs.List(dir)) {
      if (name != "CONTROL.DAT") parts.push_back(name + "\n" + t.fs.ReadFile(dir + name));
    }
    parts.push_back("@DEMO.QWK\n" + kind_bytes(seed.packet_kind));
    if (seed.quiet) parts.push_back("@FUZZ.SET\n" + quiet_set);
    if (seed.base_kind != nullptr) {
      parts.push_back("@FUZZ.TWY\n" + kind_bytes(seed.base_kind));
      for (const std::string& name : t.fs.List("stored/")) {
        parts.push_back("#" + name + "\n" + t.fs.ReadFile("stored/" + name));
      }
    }
    parts.push_back("!PACKED\n" + std::string("PK\x05\x06", 4) + std::string(18, '\0'));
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
    GenOptions o = Options(messages, 2, 10 + base_number);
    o.days = days;
    o.notice = "Created By Tarnway.";
    WriteBase(t.fs, dir, o, nullptr).IgnoreError();
    corpus.Add("repack_fuzzer",
               {t.fs.ReadFile(dir + "MESSAGES.DAT"), t.fs.ReadFile(dir + "001.NDX"),
                t.fs.ReadFile(dir + "002.NDX"), t.fs.ReadFile(dir + "PERSONAL.NDX"),
                t.fs.ReadFile(dir + "5000.NDX"), base_number == 2 ? rules : "",
                base_number == 2 ? "2000" : ""});
    corpus.Add("new_files_fuzzer", {t.fs.ReadFile("p1/NEWFILES.DAT"),
                                    t.fs.ReadFile(dir + "NEWFILES.DAT"), "7",
                                    base_number == 2 ? "300" : ""});
  }
  t.fs.AddDirectory("small/");
  WriteSmallBase(t, "small/");
  corpus.Add("repack_fuzzer",
             {t.fs.ReadFile("small/MESSAGES.DAT"), t.fs.ReadFile("small/001.NDX"),
              t.fs.ReadFile("small/002.NDX"), t.fs.ReadFile("small/PERSONAL.NDX"),
              t.fs.ReadFile("small/5000.NDX")});
}

}  // namespace
}  // namespace tarnway::fuzz

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_corpus CORPUS_DIR\n");
    return 2;
  }
  tarnway::fuzz::Corpus corpus(argv[1]);
  tarnway::fuzz::WriteSeeds(corpus);
  return 0;
}
