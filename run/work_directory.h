// The work directory of an import: when a new packet may be imported into
// it, how the next run knows one that an interrupted import left, and the
// record of the base an import has shown there.
//
// An import runs only in a directory that holds nothing but reader markers
// (the files the database packer leaves out), or in one that an interrupted
// import left. Before it changes anything an import writes the run file
// TARNWAY.RUN there, and it removes it once it is done; while the database
// packer packs the directory the empty directory TARNWAY.PAK stands in for
// it (a zip packer with -j takes no empty directory along, and would take
// the file). Whichever of the two a directory holds, an import left it
// there, and everything else in it but the markers was that import's: the
// next run clears it away and goes on, so the same command works again
// after a kill at any point. A run that fails keeps the run file for the
// same reason, unless it left nothing else there.
#pragma once

#include <string>
#include <string_view>

#include "archive/reader_markers.h"
#include "platform/env.h"
#include "platform/status.h"

namespace tarnway {

inline constexpr const char* kRunFile = "TARNWAY.RUN";
inline constexpr const char* kPackingDirectory = "TARNWAY.PAK";

class ImportWorkDirectory {
 public:
  ImportWorkDirectory(Env& env, std::string work_dir, ReaderMarkers markers)
      : env_(env), work_dir_(std::move(work_dir)), markers_(std::move(markers)) {}

  // Takes the directory for an import and writes the run file. A directory
  // that holds anything but markers and was not left by an interrupted
  // import is refused with 13, left as it is, and `*foreign` names the first
  // such entry. What an interrupted import left is cleared away first; a
  // failure there is returned. A directory that cannot be listed (there is
  // none, it cannot be read) gives that failure, and nothing is written.
  Status Begin(std::string* foreign);
  // Whether the import leaves `name` where it is: a marker, the run file.
  bool LeftAlone(std::string_view name) const;
  // Around the packing of the directory: the packing directory stands in
  // for the run file, and the run file for it again after.
  Status BeginPacking();
  Status EndPacking();
  // The import is done (or has ended without anything a rerun must clear):
  // the run file goes.
  Status End();
  // The import failed: the run file stays for the next run, unless the
  // directory holds nothing else of the import's.
  void Abandon();

 private:
  Env& env_;
  const std::string work_dir_;
  const ReaderMarkers markers_;
};

}  // namespace tarnway
