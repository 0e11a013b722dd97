/*
 * Plays the archivers without starting a process: parts of the fuzz input are sorted into file
 * lists, and program runs turn into writes to an in-memory file system. ReadWholeRunInput fills
 * the lists; StandInArchivers::Run then picks one by the archive named on the command line and
 * writes it to the directory named there. Exit codes are taken by position, so the order of the
 * runs decides which byte each gets.
 */
#include "fuzz/stand_in_archivers.h"

#include "fuzz/fuzz_input.h"
#include "platform/ascii_case.h"

namespace tarnway::fuzz {
namespace {

// A name an unpacker writes: the last part of a stored name, whichever
// separator it was stored with.
std::string PlainName(const std::string& name) {
  // With no separator find_last_of gives npos, and npos + 1 wraps to 0, so the whole name is kept;
  // "a/C.DAT" gives "C.DAT" and "a/" gives "".
  std::string plain = name.substr(name.find_last_of("/\\") + 1);
  return plain == "." || plain == ".." ? "" : plain;
}

// The directory an unpacker's command line names ("w/." of unzip's -d and
// lhasa's w=, arj's last word) as file names are built from it.
std::string TargetDirectory(const std::string& program, const std::vector<std::string>& args) {
  std::string dir;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (program == "unzip" && args[i] == "-d" && i + 1 < args.size()) dir = args[i + 1];
    if (program == "lhasa" && args[i].starts_with("xf") && args[i].find('=') != std::string::npos) {
      dir = args[i].substr(args[i].find('=') + 1);
    }
  }
  if (program == "arj" && !args.empty()) dir = args.back();
  // "w/." and "w" both become "w/", and "." becomes "", so that a file name can simply be
  // appended.
  if (dir.ends_with("/.")) dir.pop_back();
  if (dir == ".") dir.clear();
  if (!dir.empty() && !dir.ends_with('/')) dir += '/';
  return dir;
}

}  // namespace

const std::string& EmptyZip() {
  static const std::string zip = std::string("PK\x05\x06", 4) + std::string(18, '\0');
  return zip;
}

WholeRunInput ReadWholeRunInput(const std::vector<std::string>& parts, std::size_t first) {
  WholeRunInput input;
  input.packed = EmptyZip();
  input.keys = std::string(64, 'Y');
  for (std::size_t i = first; i < parts.size(); ++i) {
    std::string name, bytes;
    if (!SplitNamed(parts[i], &name, &bytes)) continue;
    const char kind = name[0];
    if (kind == '!') {
      if (name == "!PACKED") input.packed = bytes;
      if (name == "!EXIT") input.exit_codes = bytes;
      if (name == "!KEYS") input.keys = bytes;
      continue;
    }
    // The marker goes first, so "@../X" is cut to "X"; kind still holds it to choose the list
    // below.
    if (kind == '@' || kind == '#') name.erase(0, 1);
    name = PlainName(name);
    if (name.empty()) continue;
    (kind == '@' ? input.packet_dir : kind == '#' ? input.base : input.files)
        .push_back({name, bytes});
  }
  return input;
}

ProgramResult StandInArchivers::Run(const std::string& program,
                                    const std::vector<std::string>& args) {
  const std::string name = program.substr(program.find_last_of('/') + 1);
  ProgramResult result;
  if (name == "unzip" || name == "arj" || name == "lhasa") {
    // The unpackers need the directory to exist, as the real ones do.
    const std::string dir = TargetDirectory(name, args);
    DirectoryId id;
    if (fs_.GetDirectoryId(dir, &id) != kOk) result.exit_code = 1;
    for (const std::string& arg : args) {
      if (result.exit_code != 0) break;
      const std::vector<NamedFile>* files = arg == packet_                   ? &input_.files
                                            : UpperCased(arg).ends_with(".TWY") ? &input_.base
                                                                                : nullptr;
      if (files == nullptr) continue;
      for (const NamedFile& f : *files) fs_.WriteFile(dir + f.name, f.bytes);
      break;
    }
  } else if (name == "zip" && args.size() >= 2 && args[0] == "-j0qr") {
    fs_.WriteFile(args[1], input_.packed);
    packed_ = true;
  }
  // Applied after the files are written, so a run can fail and still leave its output. A missing
  // directory's 1 is not overridden, yet that run uses up its byte too. The cast keeps a byte of
  // 0xFF at 255 where char is signed.
  if (result.exit_code == 0 && runs_ < input_.exit_codes.size()) {
    result.exit_code = static_cast<unsigned char>(input_.exit_codes[runs_]);
  }
  ++runs_;
  return result;
}

}  // namespace tarnway::fuzz
