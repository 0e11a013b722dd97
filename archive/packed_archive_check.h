// A check of a newly packed zip archive before it takes the place of the
// stored database. Info-ZIP zip can lose a write on a full disk and still end
// with exit code 0, leaving an archive with bytes missing; such an archive
// must never replace the whole one it was meant to succeed.
#pragma once

#include <string>

#include "platform/file_system.h"

namespace tarnway {

enum class PackedArchive {
  kWhole,    // a zip archive whose every part is where its directory says
  kDamaged,  // a zip archive that is not whole, or a file that cannot be read
  kNotZip,   // another archiver's work: not checked
};

// A zip archive is whole when its end record closes the file, its central
// directory ends where the end record begins, every entry's local header
// stands at the offset the directory gives with the same name, the entries'
// data lie inside the file without overlapping, and every stored (not
// compressed) entry's data match their CRC-32. Archives with Zip64 records
// are taken as whole once their end record is found.
PackedArchive CheckPackedArchive(FileSystem& fs, const std::string& path);

}  // namespace tarnway
