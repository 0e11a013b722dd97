// The archivers a whole run drives, played by stand-ins that take the tool's
// default command lines, and the fuzz input that says what they hold: the
// packet's files, the stored base's, what the database packer writes and
// the exit codes they end with. Parts of the input, each a name line and the
// bytes (fuzz_input.h):
//
//   NAME     a file of the packet (or, for the reader, of its work directory;
//            the last part of a name with "/" or "\", as unzip -j)
//   @NAME    a file of the packet directory: the BBS's settings file
//            (@FUZZ.SET), its database archive (@FUZZ.TWY, whose first bytes
//            tell its kind), the packet itself (@DEMO.QWK)
//   #NAME    a file of the stored base, written where the database archive
//            is unpacked (CONTROL.DAT, MESSAGES.DAT, the indexes, the read
//            marks, TARNWAY.IMP, HEADERS.DAT, ...)
//   !PACKED  what the database packer writes (by default a whole zip archive
//            of no files)
//   !EXIT    the exit codes of the archivers, a byte for each run in turn
//            (0 past its end)
//   !KEYS    the keys the console answers with (by default "Y" for every
//            question)
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/process_runner.h"
#include "platform/testing/memory_file_system.h"

namespace tarnway::fuzz {

struct NamedFile {
  std::string name;
  std::string bytes;
};

struct WholeRunInput {
  std::vector<NamedFile> files;       // the packet's, or the reader's work directory's
  std::vector<NamedFile> base;        // what the database archive unpacks to
  std::vector<NamedFile> packet_dir;  // beside the packet
  std::string packed;                 // what the database packer writes
  std::string exit_codes;
  std::string keys;
};

// An end record and nothing else: a whole zip archive of no files.
const std::string& EmptyZip();

// The parts of the input from `first` on.
WholeRunInput ReadWholeRunInput(const std::vector<std::string>& parts, std::size_t first);

// unzip, arj and lhasa write the input's files when handed `packet`, the
// stored base's when handed a database archive (*.TWY beside it), into the
// directory their command line names; the database packer (zip -j0qr)
// writes the packed bytes under the name it is given.
class StandInArchivers : public ProcessRunner {
 public:
  StandInArchivers(MemoryFileSystem& fs, const WholeRunInput& input, std::string packet)
      : fs_(fs), input_(input), packet_(std::move(packet)) {}

  ProgramResult Run(const std::string& program, const std::vector<std::string>& args) override;

  // Whether the database packer ran.
  bool packed() const { return packed_; }

 private:
  MemoryFileSystem& fs_;
  const WholeRunInput& input_;
  const std::string packet_;
  std::size_t runs_ = 0;
  bool packed_ = false;
};

}  // namespace tarnway::fuzz
