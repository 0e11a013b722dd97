// File services with MS-DOS semantics: names compare without regard to case,
// searches return ordinary files only, symbolic links are never followed and
// every failure is an MS-DOS error number.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/status.h"

namespace tarnway {

// An open file. Positions and sizes are in bytes.
class File {
 public:
  virtual ~File() = default;
  // Reads `n` bytes, fewer only at the end of the file: `*got` is the count
  // read, less than `n` only when the end was reached (0 there). A caller
  // never loops for the rest.
  virtual Status Read(void* buf, std::size_t n, std::size_t* got) = 0;
  // Writes all `n` bytes or fails; a short write (full disk) is 101.
  virtual Status Write(const void* buf, std::size_t n) = 0;
  virtual Status Seek(std::int64_t pos) = 0;
  virtual Status Size(std::int64_t* size) = 0;
  // Cuts the file at the current position.
  virtual Status Truncate() = 0;
  // Puts the file's data down on the disk (what a power loss must not take
  // back) before it returns.
  virtual Status Sync() = 0;
  // Starts putting the file's data down on the disk and returns at once, so
  // that the disk writes it while the caller goes on (reading it back, say);
  // the next Sync waits for that writing and reports its failure. A file
  // layer without such a thing does nothing here.
  virtual void StartWriteOut() {}
  virtual Status Close() = 0;
};

// Closes `file` when it is open and lets it go; a failure becomes `*status`
// unless that holds a failure already, so the first one is what is reported.
inline void CloseInto(std::unique_ptr<File>& file, Status* status) {
  if (!file) return;
  const Status closed = file->Close();
  file.reset();
  if (status->ok()) *status = closed;
}

enum class OpenMode {
  kRead,       // existing file, reading only (text files are read this way)
  kReadWrite,  // existing file, reading and writing; a read-only file gives 5
  kCreate,     // create, or truncate an existing file; reading and writing
};

// One entry of a directory, whatever it is.
struct DirectoryEntry {
  std::string name;        // as stored
  bool ordinary = false;   // an ordinary file, as a search would find it
  bool directory = false;  // a directory (never a link to one)
};

// An exclusive lock on a file, held until the object is destroyed. The host
// drops it as well when the process ends, however it ends, so no lock
// outlives the run that took it.
class FileLock {
 public:
  virtual ~FileLock() = default;
};

// Identity of a directory, for telling whether two directory texts name the
// same directory.
struct DirectoryId {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  bool operator==(const DirectoryId&) const = default;
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // `name` is a path: an optional directory part ("" = current directory)
  // followed by a file name; the file name compares without regard to case.
  virtual Status Open(const std::string& name, OpenMode mode,
                      std::unique_ptr<File>* file) = 0;

  // Sets `*names` to the bare names (as stored) of the ordinary files that
  // match the MS-DOS wildcard pattern (directory part + name pattern), in a
  // stable order. A directory that is not there holds no match; one that is
  // there but cannot be read through (a dying disk, no descriptor left)
  // fails the search, with `*names` empty, since it may hold any.
  virtual Status Find(const std::string& pattern, std::vector<std::string>* names) = 0;

  virtual Status Remove(const std::string& name) = 0;
  // Fails with 5 when `to` already exists.
  virtual Status Rename(const std::string& from, const std::string& to) = 0;
  // Renames `from` over `to` in one step, replacing `to` if it exists. Fails
  // with 5 when `to` is read-only or not an ordinary file. A file replaced
  // hands on its permission bits, and its owner and group where the host
  // lets the caller set them, so that a private file stays private; a new
  // name keeps what `from` was created with.
  virtual Status Replace(const std::string& from, const std::string& to) = 0;
  // Puts the entries of directory `dir` ("" = the current directory) down on
  // the disk, so that a file renamed or created in it keeps its name after a
  // power loss.
  virtual Status SyncDirectory(const std::string& dir) = 0;

  // Packed MS-DOS date and time stamp of a file (date in the high 16 bits).
  virtual Status GetStamp(const std::string& name, std::uint32_t* stamp) = 0;
  virtual Status SetStamp(const std::string& name, std::uint32_t stamp) = 0;

  // Whether `path` can be run: 0 for an executable regular file, 5 for a
  // regular file without execute permission, 2 for anything else. Links are
  // followed here, since archivers on PATH are often installed as links.
  virtual Status CheckProgram(const std::string& path) = 0;

  virtual Status GetDirectoryId(const std::string& dir, DirectoryId* id) = 0;

  // Removes the symbolic links that stand directly in `dir`; the first
  // failure to read the directory or remove a link (a directory that is not
  // there holds none).
  virtual Status RemoveSymlinks(const std::string& dir) = 0;

  // Creates the directory `dir` ("a/b/" or "a/b"), for its owner only, in a
  // directory that exists. Fails with 5 when the name is taken.
  virtual Status MakeDirectory(const std::string& dir) = 0;
  // Removes the empty directory `dir` ("a/b/" or "a/b"); a name that is a
  // link or a file is not a directory (3), one that holds anything gives 5.
  virtual Status RemoveDirectory(const std::string& dir) = 0;
  // Every entry of `dir` ("" = current directory) but "." and "..":
  // ordinary files, directories, links, hidden names and the rest, in a
  // stable order. 3 when there is no such directory.
  virtual Status ListDirectory(const std::string& dir, std::vector<DirectoryEntry>* entries) = 0;

  // Tries once to take the exclusive lock of the file `name`, creating it
  // empty when there is none. 0 with `*lock` set when it is taken; 0 with
  // `*lock` empty while another process holds it; otherwise the error (5 for
  // a name that is a link or no ordinary file).
  virtual Status TryLock(const std::string& name, std::unique_ptr<FileLock>* lock) = 0;
};

}  // namespace tarnway
