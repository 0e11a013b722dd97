// The packets a message base holds, kept inside the base itself: one file in
// the work directory, packed into the database archive with the rest of the
// base, listing a fingerprint of every packet imported into it. Since the
// list travels in the archive that one rename stores, a packet is in the
// stored base exactly when its fingerprint is in the stored list, and a run
// that finds a packet's fingerprint there does not import it a second time.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "platform/file_system.h"

namespace tarnway {

// The list's file name. It matches none of the names and patterns that
// staging, the import, the listings or the reader use (*.NDX, *.IDX, *.TMP,
// BLT*.*, MESSAGES.*, CONTROL.*, NEWFILES.*, ...).
inline constexpr const char* kImportedPacketsFile = "TARNWAY.IMP";
// The most entries kept; the oldest go first.
inline constexpr std::size_t kImportedPacketsKept = 500;

// The fingerprint of a packet: the SHA-256 digest of its MESSAGES.DAT and
// CONTROL.DAT as the packet holds them (a missing file counts as empty), as
// 64 hexadecimal digits. Each file enters with its length, so that no two
// different pairs of files give the same input.
//
// The two files of the fingerprint, open (or null where the packet has none),
// so that it can be taken later of what they hold now, whatever becomes of
// their names meanwhile.
struct PacketFiles {
  std::unique_ptr<File> messages;
  std::unique_ptr<File> control;
};
Status OpenPacketFiles(FileSystem& fs, const std::string& work_dir, PacketFiles* files);
// The fingerprint of the open files, each read from its start; the files stay
// open.
Status FingerprintOf(PacketFiles& files, std::string* fingerprint);
// Closes both; the first failure.
Status ClosePacketFiles(PacketFiles& files);

class ImportedPackets {
 public:
  // Reads the list from `work_dir`; no file is an empty list. Lines that
  // hold no fingerprint are dropped. A file that is there but cannot be
  // read gives its error.
  Status Read(FileSystem& fs, const std::string& work_dir);

  bool Holds(const std::string& fingerprint) const;
  // Adds the packet with the date text of its import, dropping the oldest
  // entries beyond kImportedPacketsKept.
  void Add(const std::string& fingerprint, const std::string& date);

  // Writes the list to `work_dir`, replacing the file there.
  Status Write(FileSystem& fs, const std::string& work_dir) const;

  std::size_t size() const { return entries_.size(); }

 private:
  struct Entry {
    std::string fingerprint;
    std::string date;
  };
  std::vector<Entry> entries_;  // oldest first
};

}  // namespace tarnway
