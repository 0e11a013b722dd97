// The program configuration: the database extension, the dummy marker file
// and the archiver command lines, read from the file beside the executable.
#pragma once

#include <string>

namespace tarnway {

struct ArcConfig {
  std::string DatabaseExt;     // at most 4 characters, dot included
  std::string DummyPackFile;   // at most 12
  std::string ZipUnpacker;     // each command line at most 80
  std::string ArjUnpacker;
  std::string LhaUnpacker;
  std::string DefaultPacker;   // adds the dummy file to the packet
  std::string DatabasePacker;  // packs the work directory
};

}  // namespace tarnway
