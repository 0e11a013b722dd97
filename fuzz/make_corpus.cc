// Writes the seed corpora of the fuzz targets: packets and bases made by the
// QWK generator and the packet builder, and the tool's own default
// configuration and settings files, bundled in the fuzz input form.
//
//   make_corpus CORPUS_DIR           (writes CORPUS_DIR/<target>/seed-N)
//   make_corpus --check CORPUS_DIR   (fails unless the files there are those)
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "config/arc_config.h"
#include "config/bbs_settings.h"
#include "fuzz/fuzz_base.h"
#include "fuzz/fuzz_input.h"
#include "msgbase/imported_packets.h"
#include "msgbase/testing/packet_fingerprint.h"
#include "msgbase/testing/packet_builder.h"
#include "msgbase/testing/qwk_generator.h"
#include "platform/testing/test_env.h"

namespace tarnway::fuzz {
namespace {

// The inverse of SplitFiles, as long as no file holds the separator and the target asks for enough
// parts. {"a", ""} gives "a\n=TWFILE=\n": a trailing empty file still shows by its separator.
std::string Bundle(const std::vector<std::string>& files) {
  std::string out;
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (i > 0) out += kFileSeparator;
    out += files[i];
  }
  return out;
}

// Writes the seeds, or with `check` compares them with the files there: the
// committed corpus must be what this program makes, byte for byte.
class Corpus {
 public:
  Corpus(std::filesystem::path root, bool check) : root_(std::move(root)), check_(check) {}
  // Seeds are numbered from 1 per target in the order of the calls, so a seed added between two
  // others renames the later ones of that target, and the stored corpus has to be written again.
  void Add(const std::string& target, const std::vector<std::string>& files) {
    const std::filesystem::path dir = root_ / target;
    const std::filesystem::path path = dir / ("seed-" + std::to_string(++counts_[target]));
    made_.insert(path);
    if (!check_) {
      std::filesystem::create_directories(dir);
      // The stream is a temporary, closed at the end of the statement, so the seed is written out
      // before Add returns. Nothing older in the directory is removed; a check run reports such
      // files in Finish.
      std::ofstream(path, std::ios::binary) << Bundle(files);
      return;
    }
    std::ifstream in(path, std::ios::binary);
    const std::string stored((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A file that can't be opened reads as an empty string, which would equal the bundle of a
    // single empty file; is_open() keeps the two apart.
    if (!in.is_open() || stored != Bundle(files)) Differs(path, in.is_open() ? "differs" : "missing");
  }
  // Whether the check found the corpus as this program makes it, every file
  // there one it makes.
  bool Finish() {
    // Without the test for a directory the iterator would throw on an absent root; Add has by then
    // reported the seeds as missing. The paths compare equal to those in made_ because both are
    // built from root_ as it was given.
    if (check_ && std::filesystem::is_directory(root_)) {
      for (const auto& entry : std::filesystem::recursive_directory_iterator(root_)) {
        if (entry.is_regular_file() && !made_.contains(entry.path())) {
          Differs(entry.path(), "not made by make_corpus");
        }
      }
    }
    return ok_;
  }

 private:
  // Records the difference and goes on, so one check run lists them all. Add and Finish call it in
  // check mode alone, so ok_ stays true when writing.
  void Differs(const std::filesystem::path& path, const char* how) {
    std::fprintf(stderr, "%s: %s\n", path.c_str(), how);
    ok_ = false;
  }

  std::filesystem::path root_;
  bool check_;
  bool ok_ = true;
  // The last number given per target. A new entry starts at 0, which makes the first file seed-1.
  std::map<std::string, int> counts_;
  std::set<std::filesystem::path> made_;
};

// The settings shared by the generated packets and bases. The seed is a fixed number at each call
// because --check compares bytes: the same options must give the same files on a later run.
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

// The readers of what a stored base, a configuration and a command line
// hold, from the stored base "stored/" and the packet "p1/" made before.
void WriteReaderSeeds(Corpus& corpus, TestEnv& t, const std::string& cfg) {
  const std::string stored_control = t.fs.ReadFile("stored/CONTROL.DAT");
  const std::string packet_control = t.fs.ReadFile("p1/CONTROL.DAT");
  corpus.Add("conference_list_fuzzer",
             {stored_control, packet_control, "001.NDX\n002.NDX\nPERSONAL.NDX\n5000.NDX"});
  // Names that stray from the three-digit form: four digits in lower case, two digits, a number
  // one above the 16-bit maximum of 65535, and a name with no number at all.
  corpus.Add("conference_list_fuzzer",
             {stored_control, packet_control, "001.NDX\n0007.ndx\n12.NDX\n65536.NDX\nold.ndx"});
  PacketBuilder unix_packet;
  unix_packet.BbsId("FUZZ").Conference(1, "General").Conference(7, "Local").UnixLineEnds();
  corpus.Add("conference_list_fuzzer", {unix_packet.ControlDat(), packet_control, "007.NDX"});

  // Moves: from block, to block, 16 bits each, low byte first.
  auto moves = [](std::initializer_list<std::pair<int, int>> list) {
    // {2, 9} becomes the bytes 02 00 09 00. Numbers must lie between 0 and 65535, as higher bits
    // are lost in the cast to char.
    std::string bytes;
    for (const auto& [from, to] : list) {
      for (int v : {from, to}) {
        bytes += static_cast<char>(v & 0xFF);
        bytes += static_cast<char>(v >> 8);
      }
    }
    return bytes;
  };
  const std::string headers = t.fs.ReadFile("stored/HEADERS.DAT");
  // With 128-byte blocks counted from 1, block 2 starts at hexadecimal offset 80 and block 3 at
  // 100, the sections of stored/HEADERS.DAT. Block 2 is listed twice, with two different targets.
  corpus.Add("extended_headers_fuzzer", {headers, moves({{2, 9}, {3, 12}, {2, 40}})});
  // Bare line feeds, an offset with leading zeros, a section name that is no hexadecimal number,
  // offset 80 a second time in another spelling, and a last line without an end. The move from 2
  // to 2 leaves its block where it is.
  corpus.Add("extended_headers_fuzzer",
             {"\n[0080]\nSubject: Unix lines\n[zz]\nleft out\n[100]\nTo: X\n[80]\nrepeat",
              moves({{2, 2}, {3, 5}}), "[80]\nSubject: kept\n", "="});
  corpus.Add("extended_headers_fuzzer",
             {"[180]\r\nReply-To: <3@fuzz>", moves({{4, 7}}), "[80]\r\nno line end"});

  std::vector<std::string> marks{stored_control, t.fs.ReadFile("stored/MESSAGES.DAT")};
  for (const std::string& name : t.fs.List("stored/")) {
    if (name.ends_with(".NDX") || name.ends_with(".RED")) {
      marks.push_back(name + "\n" + t.fs.ReadFile("stored/" + name));
    }
  }
  corpus.Add("read_marks_fuzzer", marks);
  // The first seed is already stored, so the parts added from here on belong to the second one
  // alone. It repeats the whole base and adds marks under a lower-case name.
  marks.push_back("fuzz2.red\n" + std::string(40, '\x01'));
  // The length is given because the bytes hold a NUL: built from the literal alone, the string
  // would end after its first byte. The same goes for the other byte strings here that are given a
  // length.
  marks.push_back("!CUT\n" + std::string("\x01\x00\x02\x05", 4));
  corpus.Add("read_marks_fuzzer", marks);

  corpus.Add("imported_packets_fuzzer", {t.fs.ReadFile("stored/TARNWAY.IMP"),
                                         t.fs.ReadFile("p1/MESSAGES.DAT"), packet_control});
  // Neither line is a proper entry: the first has no date, and the second has 64 characters but
  // ends in "g", which is no hexadecimal digit. With an empty MESSAGES.DAT, the fuzzer's moved
  // framing is "C" and "ONTROL".
  corpus.Add("imported_packets_fuzzer",
             {std::string(64, 'f') + "\n" + std::string(63, '0') + "g 01-01-1994\r\n",
              "", "CONTROL"});

  // The end record of a zip archive, 4 bytes of signature and 18 zero bytes. These 22 bytes are
  // all that a zip file without members needs.
  const std::string empty_zip = std::string("PK\x05\x06", 4) + std::string(18, '\0');
  corpus.Add("packed_archive_check_fuzzer", {empty_zip, "MESSAGES.DAT\n" +
                                                            t.fs.ReadFile("stored/MESSAGES.DAT"),
                                             "CONTROL.DAT\n" + stored_control, "EMPTY\n"});
  corpus.Add("packed_archive_check_fuzzer",
             {std::string("PK\x03\x04\x0A\0\0\0\0\0", 10) + "truncated", "A\nB"});
  corpus.Add("packed_archive_check_fuzzer", {"\x60\xEA\x28\0arj"});

  for (const std::string& bytes :
       {std::string("PK\x03\x04\x14", 5), std::string("\x60\xEA\x28\x00\x1E", 5),
        std::string("\x60\xEA\x00\x00\x1E", 5), std::string("\x1F\x9A-lh5-", 7),
        std::string("\x1A\x08arc", 5), std::string("PK"), std::string("QWK packet")}) {
    corpus.Add("archive_kind_fuzzer", {bytes});
  }

  corpus.Add("command_lines_fuzzer", {cfg, "pk/DEMO.QWK", "w/", "/usr/bin:bin", "PK\x03\x04\x14"});
  // Values that are awkward in a command: a packet name with spaces at both ends, a dash and a %1
  // of its own, a directory holding %20, and a search path that starts with an empty entry.
  corpus.Add("command_lines_fuzzer",
             {cfg, " -x%1.qwk ", "My%20Mail/", ":bin:/opt/arc:/usr/bin", "\x60\xEA\x28\x00\x1E"});
  // Starts from the defaults, so the fields not set here keep their usual values. The changed ones
  // try doubled and trailing spaces, a doubled percent sign and placeholders with nothing between
  // them.
  ArcConfig edited = DefaultArcConfig();
  edited.DatabaseExt = ".MDB";
  edited.ZipUnpacker = "/usr/bin/unzip -o %1 -d %2";
  edited.LhaUnpacker = "lhasa e %1%2 %%1";
  edited.DatabasePacker = "./zip  -r %1  %2. ";
  std::string edited_cfg;
  // The description lines are all alike, so a value is known by its place alone: the order of this
  // list is the order of the values in the file.
  for (const std::string* value : {&edited.DatabaseExt, &edited.DummyPackFile, &edited.ZipUnpacker,
                                   &edited.ArjUnpacker, &edited.LhaUnpacker, &edited.DefaultPacker,
                                   &edited.DatabasePacker}) {
    edited_cfg += "description\r\n" + *value + "\r\n";
  }
  corpus.Add("command_lines_fuzzer", {edited_cfg, "pk/FUZZ.MDB", "", "/opt/arc", "\x1F\x9A-lh5-"});

  // A packet's files over a stored base's, as staging meets them: the
  // generated packet and base, and one with the names other doors use.
  std::vector<std::string> staged{"FUZZ\nWELCOME\nNEWS\nGOODBYE"};
  for (const std::string& name : t.fs.List("p1/")) {
    staged.push_back(name + "\n" + t.fs.ReadFile("p1/" + name));
  }
  for (const std::string& name : t.fs.List("stored/")) {
    // The "#" sets the stored base's files apart from the packet's, since both directories hold
    // names such as MESSAGES.DAT.
    staged.push_back("#" + name + "\n" + t.fs.ReadFile("stored/" + name));
  }
  corpus.Add("packet_staging_fuzzer", staged);
  // Several names stand on both sides in different case, such as "0001.ndx" and "#0001.NDX" or
  // "fuzz.red" and "#FUZZ.RED", so that a packet's file meets a stored one whose name differs in
  // case alone.
  corpus.Add("packet_staging_fuzzer",
             {"FUZZ\nHELLO.TXT\nbltnews\nBYE", "control.dat\nx", "messages.dat\nm",
              "0001.ndx\ni", "personal.ndx\np", "BLT-0.1\nb", "blt1\nc", "HELLO.TXT\nh",
              "bltnews\nn", "FUZZ.PTR\np", "TOREADER.EXT\nt", "VOTING.DAT\nv", "fuzz.red\nr",
              "NOTE.TMP\nk", "#BLT-0.1\nold", "#bltnews\nold", "#0001.NDX\nold",
              "#FUZZ.RED\nold", "#MESSAGES.DAT\nold"});

  // Indexes over their conferences' maximum, under the names doors give
  // them, beside files that are no index.
  std::vector<std::string> pruned{"[001:2:*:*][PERSONAL:1:*:*][5000:-1:*:*]", "3"};
  for (const std::string& name : t.fs.List("stored/")) {
    if (name.ends_with(".NDX")) pruned.push_back(name + "\n" + t.fs.ReadFile("stored/" + name));
  }
  // Five records against the general maximum of 3, for a conference that no rule in the first part
  // names.
  pruned.push_back("0002.ndx\n" + NdxBytes({2, 3, 4, 5, 6}));
  pruned.push_back("EMPTY.NDX\n");
  // Two bytes are less than one index record. The fuzzer counts 0 records, as for EMPTY.NDX, and
  // expects the file to go.
  pruned.push_back("PART.NDX\n\x01\x02");
  pruned.push_back("NOTES.TXT\nnot an index");
  corpus.Add("index_pruning_fuzzer", pruned);

  // Bulletins and a news file of several ages (packed stamps of 1994-03-05
  // and 1994-02-01), re-dated or not, asked about or not.
  auto stamped = [](const std::string& name, std::uint32_t stamp, const std::string& bytes) {
    std::string part = name + "\n";
    for (int i = 0; i < 4; ++i) part += static_cast<char>((stamp >> (8 * i)) & 0xFF);
    return part + bytes;
  };
  // The MS-DOS form: years since 1980 from bit 25 (14 is 1994), the month from bit 21, the day
  // from bit 16 and the hour from bit 11. Noon on March 5 is 0x1C656000, which stamped() writes as
  // 00 60 65 1C.
  const std::uint32_t today_stamp = (14u << 25) | (3u << 21) | (5u << 16) | (12u << 11);
  const std::uint32_t old_stamp = (14u << 25) | (2u << 21) | (1u << 16);
  // The three seeds hold the same files and differ in their first part alone.
  for (const char* settings_line : {"7 2 NNYY", "7 2 CCNN", "0 0 CNNY"}) {
    corpus.Add("bulletin_ageing_fuzzer",
               {settings_line, "NEWS", "YNY",
                stamped("BLT-0.1", old_stamp, "old bulletin"),
                stamped("blt1", today_stamp, "new bulletin"),
                stamped("BLT-2.TXT", old_stamp, "another"),
                stamped("NEWS", old_stamp, "old news"),
                stamped("WELCOME", old_stamp, "welcome")});
  }

  // The reader's marks added to the stored base it opened, to a packet
  // whose import showed the base, and to a reply packet, which goes to the
  // reader's own command.
  std::vector<std::string> shown;
  for (const std::string& name : t.fs.List("stored/")) {
    shown.push_back(name + "\n" + t.fs.ReadFile("stored/" + name));
  }
  // "archive" is a string of its own because a hexadecimal escape takes in all the hexadecimal
  // digits after it: in "\x04archive" the "a" would become part of the escape.
  std::vector<std::string> stored_base{"@FUZZ.TWY\n" + std::string("PK\x03\x04", 4) + "archive"};
  for (const std::string& name : t.fs.List("stored/")) {
    stored_base.push_back("#" + name + "\n" + t.fs.ReadFile("stored/" + name));
  }
  // The lengths count the NUL bytes between the arguments and must be counted again when a name
  // changes. In the first, 8 + 1 + 11 + 1 + 8 is 29, and 30 takes in the literal's closing NUL
  // too; the 27 of the third ends at its last letter.
  for (const std::string& line :
       {std::string("zip -jkq\0pk/FUZZ.TWY\0FUZZ.RED", 30),
        std::string("zip -jkq\0pk/DEMO.QWK\0FUZZ.xti", 30),
        std::string("zip -j\0pk/DEMO.REP\0DEMO.MSG", 27)}) {
    std::vector<std::string> parts{line};
    parts.insert(parts.end(), shown.begin(), shown.end());
    parts.insert(parts.end(), stored_base.begin(), stored_base.end());
    corpus.Add("reader_compress_fuzzer", parts);
  }

  using namespace std::string_literals;
  // The s suffix takes the length from the literal, so the NUL that ends each argument is kept
  // without counting. Two NULs in a row, as after pk/FUZZ.TWY, make an empty argument.
  for (const std::string& line :
       {"tarnway\0pk/DEMO.QWK\0w/\0"s, "tarnway\0--help\0"s, "tarnway\0-h\0x\0"s,
        "tarnway\0--version\0"s, "tarnway\0--\0--version\0w\0"s, "tarnway\0"s,
        "tarnway\0pk/demo.rep\0w/\0"s, "tarnway\0pk/FUZZ.TWY\0\0"s,
        "tarnway\0--compress\0zip -jkq\0pk/FUZZ.TWY\0FUZZ.RED\0"s,
        "tarnway\0--compress\0zip -jkq\0pk/DEMO.QWK\0fuzz.xti\0DEMO.REP\0"s,
        "tarnway\0--compress\0zip\0"s}) {
    corpus.Add("command_line_fuzzer", {line});
  }
}

// One TestEnv serves all the seeds, and later steps read what earlier ones wrote: the stored
// base's packet list needs p2/, and the reader seeds need p1/ and stored/. Moving a block can
// break this, and it also changes the seed numbers.
void WriteSeeds(Corpus& corpus) {
  TestEnv t;
  t.fs.AddDirectory("cfg/");
  WriteDefaultArcConfig(t.env, "cfg/TARNWAY.CFG");
  WriteDefaultBbsSettings(t.env, "cfg/FUZZ.SET");
  const std::string cfg = t.fs.ReadFile("cfg/TARNWAY.CFG");
  const std::string set = t.fs.ReadFile("cfg/FUZZ.SET");
  const std::string rules = "[001:50:10:2][*:100:*:1][PERSONAL:*:30:*]";
  // The section names are hexadecimal offsets: 80 is 128 and 100 is 256, the starts of the second
  // and third 128-byte blocks of the message file.
  const std::string kPacketHeaders =
      "[80]\r\nSubject: A subject longer than the header's twenty-five\r\n"
      "From: Someone With A Long Name\r\n[100]\r\nMessage-ID: <1@fuzz>\r\n";
  // Synchronet's votes: a poll's section keyed by its offset, and sections
  // that name none.
  const std::string kPacketVotes =
      "[100]\r\n[poll:1@fuzz]\r\nComment: Which reader?\r\n[vote:2@fuzz]\r\nVotes: 1\r\n";

  corpus.Add("settings_fuzzer", {cfg, set});
  BbsSettings edited = DefaultBbsSettings(t.clock);
  edited.ExtraConfRules = rules;
  edited.FileDescMode = 'C';
  edited.DeletePacket = 'Y';
  // Going on after a failed write would make a seed from something other than the edited settings,
  // so the program stops.
  if (WriteBbsSettings(t.env, edited, "cfg/EDITED.SET") != kOk) std::abort();
  corpus.Add("settings_fuzzer", {cfg, t.fs.ReadFile("cfg/EDITED.SET")});

  corpus.Add("conf_rules_fuzzer", {rules, "001"});
  corpus.Add("conf_rules_fuzzer", {"[*:5:3:4]", "PERSONAL"});
  // Zeros in all the fields, a gap between two rules, a number written with "$", a negative one,
  // and a last rule without its closing bracket.
  corpus.Add("conf_rules_fuzzer", {"[5000:0:0:0] [12:$1F:-3:3", "12"});

  // Dates in two notations and plain numbers, among them both ends of the signed 32-bit range and
  // a "$" number of eight digits.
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
    // The packet's number is also the generator's seed, so a change in the order of the pairs
    // changes the contents of the packets.
    WritePacket(t.fs, dir, Options(messages, conferences, packet_number), nullptr).IgnoreError();
    corpus.Add("control_file_fuzzer", {t.fs.ReadFile(dir + "CONTROL.DAT"), set});
    std::vector<std::string> staged{t.fs.ReadFile(dir + "MESSAGES.DAT")};
    for (const char* index : {"001", "002", "PERSONAL"}) {
      // An index can be absent: the third packet has one conference, so it needs no second index.
      if (t.fs.Exists(dir + index + ".NDX")) {
        // Renamed to .IDX because the import fuzzer writes its parts beside the stored base: as
        // 001.NDX the packet's index would replace the base's own, and the fuzzer would skip its
        // check that the base stays whole.
        staged.push_back(std::string(index) + ".IDX\n" + t.fs.ReadFile(dir + index + ".NDX"));
      }
    }
    if (packet_number == 1) {
      staged.push_back("HEADERS.TMP\n" + kPacketHeaders);
      staged.push_back("VOTING.TMP\n" + kPacketVotes);
    }
    if (packet_number == 2) staged.push_back("!RULES\n" + rules);
    // Room for 900 bytes, about seven blocks, beyond what the files take. A limit like this is the
    // one case where the import fuzzer accepts a failed import.
    if (packet_number == 3) staged.push_back("!ROOM\n900");
    corpus.Add("import_fuzzer", staged);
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
  // The list gets the fingerprint of p2/, which makes the last run seed below a packet that its
  // base already holds. The files of p2/ must therefore stay unchanged from here until that seed
  // is made.
  PacketFingerprint(t.fs, "p2/", &held).IgnoreError();
  ImportedPackets imported;
  // An entry of the right form that stands for none of the packets made here, dated before the
  // real one.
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
  // The rows cover a new base, the three kinds of archive in different pairs, and runs with and
  // without the quiet settings. The last row must keep p2/ and a stored base to remain the packet
  // imported before.
  for (const RunSeed& seed : {RunSeed{"p1/", "zip", nullptr, false},
                              RunSeed{"p3/", "zip", "zip", true},
                              RunSeed{"p1/", "arj", "lha", true},
                              RunSeed{"p3/", "lha", "arj", false},
                              RunSeed{"p2/", "zip", "zip", true}}) {
    const std::string dir = seed.packet_dir;
    // Any kind but "zip" and "arj" gives the LHA bytes, so a misspelt kind goes unnoticed. A null
    // base_kind must not get here, as a std::string can't be made from it; the test below sees to
    // that.
    auto kind_bytes = [&](const std::string& kind) {
      return kind == "zip" ? zip_bytes : kind == "arj" ? arj_bytes : lha_bytes;
    };
    std::vector<std::string> parts{t.fs.ReadFile(dir + "CONTROL.DAT")};
    for (const std::string& name : t.fs.List(dir)) {
      // CONTROL.DAT is already the first part, which has no name line, so it is left out of the
      // named ones.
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
  // Conference numbers with a gap between them, in a control file whose lines end in a bare line
  // feed.
  unix_packet.BbsId("FUZZ").UserName("JOHN SMITH").Conference(1, "General")
      .Conference(7, "Local").UnixLineEnds()
      .Message({.conference = 7, .to = "JOHN SMITH", .body = "Hi"});
  corpus.Add("control_file_fuzzer", {unix_packet.ControlDat()});

  // Bases: message files and indexes as the tool stores them.
  int base_number = 0;
  for (const auto& [messages, days] : {std::pair{4, 3}, std::pair{8, 10}}) {
    const std::string dir = "b" + std::to_string(++base_number) + "/";
    t.fs.AddDirectory(dir);
    // Seeds 11 and 12, apart from those of the packets, so that a base does not repeat a packet's
    // generated contents.
    GenOptions o = Options(messages, 2, 10 + base_number);
    o.days = days;
    o.notice = "Created By Tarnway.";
    WriteBase(t.fs, dir, o, nullptr).IgnoreError();
    std::vector<std::string> base{t.fs.ReadFile(dir + "MESSAGES.DAT")};
    for (const std::string& name : t.fs.List(dir)) {
      if (name.ends_with(".NDX")) base.push_back(name + "\n" + t.fs.ReadFile(dir + name));
    }
    base.push_back("HEADERS.DAT\n" + kPacketHeaders);
    base.push_back("VOTING.DAT\n" + kPacketVotes);
    // The second base alone gets rules and a disk limit, so the first shows a repack with neither.
    if (base_number == 2) {
      base.push_back("!RULES\n" + rules);
      base.push_back("!ROOM\n2000");
    }
    corpus.Add("repack_fuzzer", base);
    corpus.Add("new_files_fuzzer", {t.fs.ReadFile("p1/NEWFILES.DAT"),
                                    t.fs.ReadFile(dir + "NEWFILES.DAT"), "7",
                                    base_number == 2 ? "300" : ""});
  }
  t.fs.AddDirectory("small/");
  // The same base that the import fuzzer starts from.
  WriteSmallBase(t, "small/");
  std::vector<std::string> small{t.fs.ReadFile("small/MESSAGES.DAT")};
  for (const std::string& name : t.fs.List("small/")) {
    if (name.ends_with(".NDX")) small.push_back(name + "\n" + t.fs.ReadFile("small/" + name));
  }
  corpus.Add("repack_fuzzer", small);

  // Large packets and bases, their messages in arrival order across the
  // conferences (the import's scattered copy), with indexes of four-digit
  // names in lower case, as some doors write them.
  t.fs.AddDirectory("big/");
  GenOptions big = Options(120, 3, 31);
  big.layout = PacketLayout::kInterleaved;
  WritePacket(t.fs, "big/", big, nullptr).IgnoreError();
  std::vector<std::string> big_packet{t.fs.ReadFile("big/MESSAGES.DAT")};
  for (const char* index : {"001", "002", "003"}) {
    // "001" becomes "0001.idx", while the file it is read from keeps the generator's name.
    big_packet.push_back("0" + std::string(index) + ".idx\n" +
                         t.fs.ReadFile("big/" + std::string(index) + ".NDX"));
  }
  big_packet.push_back("PERSONAL.IDX\n" + t.fs.ReadFile("big/PERSONAL.NDX"));
  big_packet.push_back("HEADERS.TMP\n" + kPacketHeaders);
  corpus.Add("import_fuzzer", big_packet);
  // The line feed matters: SplitNamed finds no name in a part without one, and the import fuzzer
  // would pass over it. This seed is the one before it, but imported without a stored base.
  big_packet.push_back("!NEW\n");
  corpus.Add("import_fuzzer", big_packet);
  t.fs.AddDirectory("bigbase/");
  GenOptions big_base = Options(150, 3, 32);
  big_base.days = 12;
  big_base.notice = "Created By Tarnway.";
  WriteBase(t.fs, "bigbase/", big_base, nullptr).IgnoreError();
  std::vector<std::string> big_stored{t.fs.ReadFile("bigbase/MESSAGES.DAT")};
  for (const std::string& name : t.fs.List("bigbase/")) {
    if (name.ends_with(".NDX")) {
      big_stored.push_back(name + "\n" + t.fs.ReadFile("bigbase/" + name));
    }
  }
  big_stored.push_back("!RULES\n" + rules);
  corpus.Add("repack_fuzzer", big_stored);

  // Comes last because it reads stored/ and p1/ as the steps above have left them.
  WriteReaderSeeds(corpus, t, cfg);
}

}  // namespace
}  // namespace tarnway::fuzz

int main(int argc, char** argv) {
  // The directory is the last argument in both forms. The exit status is 2 for a wrong call, 1
  // when a check finds a difference, and 0 otherwise.
  const bool check = argc == 3 && std::string(argv[1]) == "--check";
  if (argc != 2 && !check) {
    std::fprintf(stderr, "usage: make_corpus [--check] CORPUS_DIR\n");
    return 2;
  }
  tarnway::fuzz::Corpus corpus(argv[argc - 1], check);
  tarnway::fuzz::WriteSeeds(corpus);
  if (!corpus.Finish()) {
    std::fprintf(stderr, "the seed corpus is not what make_corpus makes: run fuzz/make_corpus.sh\n");
    return 1;
  }
  return 0;
}
