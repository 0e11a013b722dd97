// A packet's files moved aside while the stored base is unpacked over them,
// and brought back after. Input: four lines, the BBS id and the welcome,
// news and goodbye file names CONTROL.DAT gives; then any number of parts
// "NAME\n" and bytes, a file of the packet, or with "#" in front one of the
// stored base, which is unpacked between staging and restoring.
//
// Properties: once staged, every file lies under a name the base does not
// use; once restored, the work directory holds the base's files, each of the
// packet's in place of the base's copy, and nothing else: not the packet's
// message file, extended headers, votes, indexes or read marks, which the
// import reads or which describe the packet alone, and no staged name. The
// pointer file and the base's read marks keep their names, whatever they
// look like. Staging fails only for a packet file that would lie staged
// under the pointer file's name.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "common/packet_info.h"
#include "common/packet_names.h"
#include "fuzz/fuzz_input.h"
#include "fuzz/reach.h"
#include "msgbase/imported_packets.h"
#include "msgbase/packet_staging.h"
#include "platform/ascii_case.h"
#include "platform/testing/test_env.h"
#include "platform/wildcard.h"

namespace tarnway::fuzz {
namespace {

struct File {
  std::string name;
  std::string bytes;
};

// The pointer file and the readers' marks keep their names, whatever they
// look like (TLTNET.PTR, ~OLD.RED).
bool KeepsItsName(const std::string& name, const PacketInfo& packet) {
  return SameName(name, PointerFileName(packet.BbsId)) || IsReadMarksName(name);
}

// A name the packet's file does not keep through the import: what the
// import reads, what describes the packet alone, and the names that only
// staging and the import write, which staging clears first.
bool PacketOnly(const std::string& name, const PacketInfo& packet) {
  if (SameName(name, PointerFileName(packet.BbsId))) return false;
  for (const char* pattern :
       {"MESSAGES.DAT", "HEADERS.DAT",  "VOTING.DAT",   "*.NDX",        "*.RED",
        "*.XTI",        "*.IDX",        "TLT*.*",       "~*.*",         "MESSAGES.TMP",
        "HEADERS.TMP",  "VOTING.TMP",   "DOOR.TMP",     "CONTROL.TMP",  "WELCOME.TMP",
        "NEWS.TMP",     "GOODBYE.TMP",  "NEWFILES.TMP", "SESSION.TMP",  "POINTER.TMP",
        "TEMP.NDX",     "PERSONAL.TMP", "NEWFILES.TM2", "HEADERS.TM2",  "VOTING.TM2",
        "READMARK.TMP", "READMARK.OLD", "5000.TMP"}) {
    if (WildcardMatch(pattern, name)) return true;
  }
  return false;
}

// A name staging gives a packet file: a single file's (which ends in .TMP,
// after however many dots), an index's, a bulletin's, or any other file's.
bool StagedName(const std::string& name) {
  const std::string upper = UpperCased(name);
  return name[0] == '~' || WildcardMatch("*.IDX", name) || WildcardMatch("TLT*.*", name) ||
         (upper.size() > 4 && upper.compare(upper.size() - 4, 4, ".TMP") == 0);
}

// A name only staging, the import and the listings write.
bool ScratchName(const std::string& name) {
  for (const char* scratch : {"TEMP.NDX", "NEWFILES.TM2", "HEADERS.TM2", "VOTING.TM2",
                              "READMARK.TMP", "READMARK.OLD"}) {
    if (SameName(name, scratch)) return true;
  }
  return StagedName(name);
}

void Run(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::string> parts = SplitFiles(data, size, 32);
  PacketInfo packet;
  std::vector<std::string> lines;
  for (std::size_t at = 0; at <= parts[0].size() && lines.size() < 4;) {
    std::size_t end = parts[0].find('\n', at);
    if (end == std::string::npos) end = parts[0].size();
    lines.push_back(parts[0].substr(at, std::min<std::size_t>(end - at, 12)));
    at = end + 1;
  }
  lines.resize(4);
  packet.BbsId = lines[0].substr(0, 8);
  packet.WelcomeFile = lines[1];
  packet.NewsFile = lines[2];
  packet.GoodbyeFile = lines[3];

  // By folded name: a later file of the same name replaces an earlier one,
  // as an unpacker overwrites.
  std::map<std::string, File> packet_files, base_files;
  for (std::size_t i = 1; i < parts.size(); ++i) {
    File f;
    if (!SplitNamed(parts[i], &f.name, &f.bytes)) continue;
    const bool base = f.name[0] == '#';
    if (base) f.name.erase(0, 1);
    // What an unpacker can write; the run erases a packet's own list of
    // imported packets before staging.
    if (!IsOrdinaryName(f.name) || f.name.find_first_of("/\\:") != std::string::npos ||
        f.name.size() > 64 || SameName(f.name, kImportedPacketsFile)) {
      continue;
    }
    // A stored base that holds a staged name would be unpacked over the
    // staged packet: no base the tool stored holds one, but for the pointer
    // file and the readers' marks, which keep their names.
    if (base && ScratchName(f.name) && !KeepsItsName(f.name, packet)) continue;
    (base ? base_files : packet_files)[UpperCased(f.name)] = f;
  }

  TestEnv t;
  t.fs.AddDirectory("w/");
  for (const auto& [key, f] : packet_files) t.fs.WriteFile("w/" + f.name, f.bytes);
  const Status staged = StagePacketFiles(t.env, "w/", packet, "5000");
  if (staged != kOk) {
    // A file of the packet staged under the name of a pointer file that
    // looks like a staged name (the bulletin BLTNET.PTR of the BBS TLTNET),
    // where the stored base would unpack its pointer; the run stops there.
    const std::string pointer = PointerFileName(packet.BbsId);
    Check(staged == kInvalidData && !pointer.empty() && StagedName(pointer) &&
              t.fs.Exists("w/" + pointer),
          "staging in memory succeeds");
    return;
  }
  for (const std::string& name : t.fs.List("w/")) {
    if (!StagedName(name)) std::fprintf(stderr, "unstaged: %s\n", name.c_str());
    Check(StagedName(name), "every file of the packet is staged");
  }
  for (const auto& [key, f] : base_files) t.fs.WriteFile("w/" + f.name, f.bytes);
  Check(RestorePacketFiles(t.env, "w/", packet) == kOk, "restoring in memory succeeds");

  std::map<std::string, std::string> expected;
  for (const auto& [key, f] : base_files) expected[key] = f.bytes;
  for (const auto& [key, f] : packet_files) {
    if (!PacketOnly(f.name, packet)) expected[key] = f.bytes;
  }
  std::map<std::string, std::string> found;
  for (const std::string& name : t.fs.List("w/")) {
    found[UpperCased(name)] = t.fs.ReadFile("w/" + name);
  }
  for (const auto& [key, bytes] : found) {
    if (!expected.contains(key)) std::fprintf(stderr, "left: %s\n", key.c_str());
  }
  for (const auto& [key, bytes] : expected) {
    if (found[key] != bytes) std::fprintf(stderr, "wrong: %s\n", key.c_str());
  }
  Check(found == expected, "the base's files and the packet's own are there, and nothing else");
  if (!packet_files.empty()) Reached("restored");
}

}  // namespace
}  // namespace tarnway::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return tarnway::fuzz::RunInput(tarnway::fuzz::Run, data, size);
}
