#include "platform/posix_file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <utility>

#include "platform/ascii_case.h"
#include "platform/file_stamp.h"
#include "platform/local_time.h"
#include "platform/side_thread.h"
#include "platform/wildcard.h"

namespace tarnway {

namespace {

constexpr mode_t kWriteBits = S_IWUSR | S_IWGRP | S_IWOTH;

// A name as found on disk: `path` is the directory text followed by the
// stored spelling of the file part (or the spelling given, when nothing of
// that name exists).
struct Entry {
  std::string dir;
  std::string base;  // as stored, or as given when !exists
  std::string path;  // dir + base
  struct stat st {};
  bool exists = false;
};

void SplitName(const std::string& name, std::string* dir, std::string* base) {
  const std::size_t slash = name.rfind('/');
  if (slash == std::string::npos) {
    dir->clear();
    *base = name;
  } else {
    *dir = name.substr(0, slash + 1);
    *base = name.substr(slash + 1);
  }
}

const char* HostDir(const std::string& dir) { return dir.empty() ? "." : dir.c_str(); }

// A directory that cannot be searched is "path not found", as on MS-DOS.
Status DirectoryError(int err) {
  return (err == ENOENT || err == ENOTDIR) ? kPathNotFound : StatusFromErrno(err);
}

bool IsRegular(const struct stat& st) { return S_ISREG(st.st_mode); }
bool IsReadOnly(const struct stat& st) { return (st.st_mode & kWriteBits) == 0; }

// One entry of a directory being walked. Its kind comes from the directory
// itself where the file system records it, from the entry's own status
// otherwise.
class WalkEntry {
 public:
  WalkEntry(int dir_fd, const dirent& ent) : dir_fd_(dir_fd), ent_(ent), name(ent.d_name) {}
  bool regular() const { return Is(DT_REG, S_IFREG); }
  bool link() const { return Is(DT_LNK, S_IFLNK); }
  bool directory() const { return Is(DT_DIR, S_IFDIR); }

 private:
  bool Is(unsigned char type, mode_t format) const {
    if (ent_.d_type != DT_UNKNOWN) return ent_.d_type == type;
    struct stat st {};
    return fstatat(dir_fd_, ent_.d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
           (st.st_mode & S_IFMT) == format;
  }

  int dir_fd_;
  const dirent& ent_;

 public:
  const std::string_view name;
};

// Hands `visit` every entry of `dir` but "." and "..". A directory that
// cannot be opened, or that fails part way (readdir sets errno), fails the
// walk: what it visited may not be all there is.
template <typename Visit>
Status WalkDirectory(const std::string& dir, Visit visit) {
  DIR* d = opendir(HostDir(dir));
  if (d == nullptr) return DirectoryError(errno);
  Status status = kOk;
  for (;;) {
    errno = 0;
    const dirent* ent = readdir(d);
    if (ent == nullptr) {
      if (errno != 0) status = StatusFromErrno(errno);
      break;
    }
    const std::string_view name = ent->d_name;
    if (name == "." || name == "..") continue;
    visit(WalkEntry(dirfd(d), *ent));
  }
  closedir(d);
  return status;
}

// Finds `name`: the exact spelling first, then an entry of its directory
// whose name differs only in letter case (the lowest such name, so that the
// choice is stable). A missing name is not an error; a missing directory is.
Status Lookup(const std::string& name, Entry* entry) {
  SplitName(name, &entry->dir, &entry->base);
  entry->path = entry->dir + entry->base;
  entry->exists = false;
  if (entry->base.empty() || HasWildcards(entry->base)) {
    return entry->base.empty() ? kFileNotFound : kOk;
  }
  if (lstat(entry->path.c_str(), &entry->st) == 0) {
    entry->exists = true;
    return kOk;
  }
  if (errno != ENOENT) return DirectoryError(errno);

  std::string best;
  const Status walked = WalkDirectory(entry->dir, [&](const WalkEntry& found) {
    if (!SameName(found.name, entry->base)) return;
    if (best.empty() || found.name < best) best = found.name;
  });
  if (walked != kOk) return walked;
  const bool exists =
      !best.empty() && lstat((entry->dir + best).c_str(), &entry->st) == 0;
  if (exists) {
    entry->base = best;
    entry->path = entry->dir + best;
    entry->exists = true;
  }
  return kOk;
}

// Renames without replacing: fails when `to` exists at the moment of the
// rename, even if it appeared after it was looked up.
int RenameNoReplace(const std::string& from, const std::string& to) {
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return -1;
  // A file system without the flag: the caller has already checked `to`.
  return rename(from.c_str(), to.c_str());
}

bool SameEntry(const Entry& a, const Entry& b) {
  return a.exists && b.exists && a.st.st_dev == b.st.st_dev && a.st.st_ino == b.st.st_ino &&
         SameName(a.base, b.base);
}

// Both names of a rename or replace: the source must be an existing ordinary
// file, the target a plain file name without wildcards.
Status LookupMove(const std::string& from, const std::string& to, Entry* source, Entry* target) {
  Status status = Lookup(from, source);
  if (status != kOk) return status;
  if (!source->exists) return kFileNotFound;
  if (!IsRegular(source->st)) return kAccessDenied;
  status = Lookup(to, target);
  if (status != kOk) return status;
  if (target->base.empty() || HasWildcards(target->base)) return kAccessDenied;
  return kOk;
}

// fsync, where a descriptor that cannot be synchronised (EINVAL, EROFS: a
// file system with nothing to put down) counts as done.
Status SyncDescriptor(int fd) {
  if (::fsync(fd) == 0 || errno == EINVAL || errno == EROFS) return kOk;
  return StatusFromErrno(errno, /*writing=*/true);
}

// Writes the file's dirty data out and waits for it, leaving the metadata and
// the disk's own cache to the fsync that follows; a file system that cannot
// do this part alone (EINVAL, ESPIPE) leaves it all to that fsync.
Status WriteOutDescriptor(int fd) {
  constexpr unsigned kWriteAndWait =
      SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER;
  if (::sync_file_range(fd, 0, 0, kWriteAndWait) == 0 || errno == EINVAL || errno == ESPIPE) {
    return kOk;
  }
  return StatusFromErrno(errno, /*writing=*/true);
}

// Gives the file `source` the permission bits of `target`, and its owner and
// group where the host lets the caller set them (root may give a file to
// anyone, others a group they belong to), so that a private file replaced
// stays private. The owner is not required; the bits are.
Status HandOnAccess(const Entry& source, const Entry& target) {
  const int fd = ::open(source.path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return StatusFromErrno(errno);
  struct stat st {};
  Status status = kOk;
  if (::fstat(fd, &st) != 0) {
    status = StatusFromErrno(errno);
  } else if (st.st_dev != source.st.st_dev || st.st_ino != source.st.st_ino) {
    status = kAccessDenied;  // swapped since it was looked up
  } else {
    if ((st.st_uid != target.st.st_uid || st.st_gid != target.st.st_gid) &&
        ::fchown(fd, target.st.st_uid, target.st.st_gid) != 0 &&
        ::fchown(fd, static_cast<uid_t>(-1), target.st.st_gid) != 0) {
      // The file stays the caller's own, with the bits below.
    }
    if (::fchmod(fd, target.st.st_mode & 07777) != 0) {
      status = StatusFromErrno(errno, /*writing=*/true);
    }
  }
  ::close(fd);
  return status;
}

class PosixFile : public File {
 public:
  PosixFile(int fd, bool writable) : fd_(fd), writable_(writable) {}
  ~PosixFile() override {
    AwaitWriteOut().IgnoreError();  // before the descriptor goes
    if (fd_ >= 0) ::close(fd_);
  }
  PosixFile(const PosixFile&) = delete;
  PosixFile& operator=(const PosixFile&) = delete;

  Status Read(void* buf, std::size_t n, std::size_t* got) override {
    *got = 0;
    if (fd_ < 0) return kFileNotOpen;
    char* to = static_cast<char*>(buf);
    while (*got < n) {
      const ssize_t r = ::read(fd_, to + *got, n - *got);
      if (r < 0) {
        if (errno == EINTR) continue;
        return StatusFromErrno(errno);
      }
      if (r == 0) break;
      *got += static_cast<std::size_t>(r);
    }
    return kOk;
  }

  Status Write(const void* buf, std::size_t n) override {
    if (fd_ < 0) return kFileNotOpen;
    if (!writable_) return kAccessDenied;
    const char* from = static_cast<const char*>(buf);
    std::size_t done = 0;
    while (done < n) {
      const ssize_t r = ::write(fd_, from + done, n - done);
      if (r < 0) {
        if (errno == EINTR) continue;
        return StatusFromErrno(errno, /*writing=*/true);
      }
      if (r == 0) return kDiskWriteError;
      done += static_cast<std::size_t>(r);
    }
    return kOk;
  }

  Status Seek(std::int64_t pos) override {
    if (fd_ < 0) return kFileNotOpen;
    if (::lseek(fd_, static_cast<off_t>(pos), SEEK_SET) < 0) return StatusFromErrno(errno);
    return kOk;
  }

  Status Size(std::int64_t* size) override {
    if (fd_ < 0) return kFileNotOpen;
    struct stat st {};
    if (::fstat(fd_, &st) != 0) return StatusFromErrno(errno);
    *size = static_cast<std::int64_t>(st.st_size);
    return kOk;
  }

  Status Truncate() override {
    if (fd_ < 0) return kFileNotOpen;
    if (!writable_) return kAccessDenied;
    const off_t at = ::lseek(fd_, 0, SEEK_CUR);
    if (at < 0 || ::ftruncate(fd_, at) != 0) return StatusFromErrno(errno, /*writing=*/true);
    return kOk;
  }

  Status Sync() override {
    if (fd_ < 0) return kFileNotOpen;
    // A failure the writer met is reported here: the host tells it to one
    // fsync only, so the one below might not see it again.
    RETURN_IF_ERROR(AwaitWriteOut());
    return SyncDescriptor(fd_);
  }

  void StartWriteOut() override {
    if (fd_ < 0 || writer_.valid()) return;
    // A thread writes the file out on another processor while this one goes
    // on with the descriptor; a host that cannot start one leaves it all to
    // Sync.
    const int fd = fd_;
    writer_ = StartOnThread([fd] { return WriteOutDescriptor(fd); });
  }

  Status Close() override {
    if (fd_ < 0) return kFileNotOpen;
    AwaitWriteOut().IgnoreError();  // only Sync promises the data on the disk
    const int r = ::close(fd_);
    fd_ = -1;
    // A close that reports a deferred write error; EINTR still closed it.
    if (r != 0 && errno != EINTR) return StatusFromErrno(errno, /*writing=*/true);
    return kOk;
  }

 private:
  // Waits for the writer StartWriteOut started, if any, and gives its result.
  Status AwaitWriteOut() { return writer_.valid() ? writer_.get() : kOk; }

  int fd_;
  bool writable_;
  std::future<Status> writer_;  // what StartWriteOut started, until it is waited for
};

// Opens an entry that exists. Non-blocking, so that a name swapped for a
// pipe after the look-up cannot hang the open; what was opened is checked
// again on the descriptor.
Status OpenExisting(const Entry& entry, OpenMode mode, int* fd) {
  const bool writing = mode != OpenMode::kRead;
  if (!IsRegular(entry.st)) return kAccessDenied;
  if (writing && IsReadOnly(entry.st)) return kAccessDenied;
  const int flags =
      (writing ? O_RDWR : O_RDONLY) | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
  const int opened = ::open(entry.path.c_str(), flags);
  if (opened < 0) return StatusFromErrno(errno);
  struct stat st {};
  Status status = kOk;
  if (::fstat(opened, &st) != 0) {
    status = StatusFromErrno(errno);
  } else if (!IsRegular(st) || (writing && IsReadOnly(st))) {
    status = kAccessDenied;
  } else if (::fcntl(opened, F_SETFL, flags & ~O_NONBLOCK & ~O_ACCMODE) != 0) {
    status = StatusFromErrno(errno);
  } else if (mode == OpenMode::kCreate && ::ftruncate(opened, 0) != 0) {
    status = StatusFromErrno(errno, /*writing=*/true);
  }
  if (status != kOk) {
    ::close(opened);
    return status;
  }
  *fd = opened;
  return kOk;
}

}  // namespace

Status PosixFileSystem::Open(const std::string& name, OpenMode mode,
                             std::unique_ptr<File>* file) {
  // Two rounds: a file created by someone else between the look-up and an
  // exclusive create is then opened as an existing file.
  for (int round = 0; round < 2; ++round) {
    Entry entry;
    const Status looked = Lookup(name, &entry);
    if (looked != kOk) return looked;
    if (HasWildcards(entry.base)) return kFileNotFound;
    int fd = -1;
    if (entry.exists) {
      const Status status = OpenExisting(entry, mode, &fd);
      if (status != kOk) return status;
    } else {
      if (mode != OpenMode::kCreate) return kFileNotFound;
      fd = ::open(entry.path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY,
                  0666);
      if (fd < 0) {
        if (errno == EEXIST && round == 0) continue;
        return StatusFromErrno(errno, /*writing=*/true);
      }
    }
    *file = std::make_unique<PosixFile>(fd, mode != OpenMode::kRead);
    return kOk;
  }
  return kAccessDenied;
}

Status PosixFileSystem::Find(const std::string& pattern, std::vector<std::string>* names) {
  names->clear();
  std::string dir, base;
  SplitName(pattern, &dir, &base);
  std::vector<std::pair<std::string, std::string>> found;  // folded name, name
  const Status walked = WalkDirectory(dir, [&](const WalkEntry& entry) {
    if (!IsOrdinaryName(entry.name) || !WildcardMatch(base, entry.name)) return;
    if (entry.regular()) found.emplace_back(UpperCased(entry.name), std::string(entry.name));
  });
  // A directory that is not there holds no match.
  if (walked == kPathNotFound) return kOk;
  if (walked != kOk) return walked;
  std::sort(found.begin(), found.end());
  names->reserve(found.size());
  for (auto& [folded, name] : found) names->push_back(std::move(name));
  return kOk;
}

Status PosixFileSystem::Remove(const std::string& name) {
  Entry entry;
  const Status looked = Lookup(name, &entry);
  if (looked != kOk) return looked;
  if (!entry.exists) return kFileNotFound;
  if (!IsRegular(entry.st) || IsReadOnly(entry.st)) return kAccessDenied;
  if (::unlink(entry.path.c_str()) != 0) return StatusFromErrno(errno);
  return kOk;
}

Status PosixFileSystem::Rename(const std::string& from, const std::string& to) {
  Entry source, target;
  const Status looked = LookupMove(from, to, &source, &target);
  if (looked != kOk) return looked;
  // The only existing target allowed is the source itself (a change of
  // letter case only).
  if (target.exists && !SameEntry(source, target)) return kAccessDenied;
  SplitName(to, &target.dir, &target.base);
  const std::string new_path = target.dir + target.base;
  if (new_path == source.path) return kOk;
  if (RenameNoReplace(source.path, new_path) != 0) {
    return errno == EEXIST ? kAccessDenied : StatusFromErrno(errno, /*writing=*/true);
  }
  return kOk;
}

Status PosixFileSystem::Replace(const std::string& from, const std::string& to) {
  Entry source, target;
  const Status looked = LookupMove(from, to, &source, &target);
  if (looked != kOk) return looked;
  if (!target.exists || SameEntry(source, target)) return Rename(from, to);
  if (!IsRegular(target.st) || IsReadOnly(target.st)) return kAccessDenied;
  RETURN_IF_ERROR(HandOnAccess(source, target));
  // Over the stored spelling first, so that no second entry of the same
  // name can appear; then the name takes the spelling asked for.
  if (::rename(source.path.c_str(), target.path.c_str()) != 0) {
    return StatusFromErrno(errno, /*writing=*/true);
  }
  std::string given_dir, given_base;
  SplitName(to, &given_dir, &given_base);
  if (given_base != target.base) (void)RenameNoReplace(target.path, given_dir + given_base);
  return kOk;
}

Status PosixFileSystem::SyncDirectory(const std::string& dir) {
  const int fd = ::open(HostDir(dir), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return DirectoryError(errno);
  const Status status = SyncDescriptor(fd);
  // Nothing is pending on a descriptor opened for reading: its close cannot
  // lose anything.
  ::close(fd);
  return status;
}

Status PosixFileSystem::GetStamp(const std::string& name, std::uint32_t* stamp) {
  Entry entry;
  const Status looked = Lookup(name, &entry);
  if (looked != kOk) return looked;
  if (!entry.exists) return kFileNotFound;
  if (!IsRegular(entry.st)) return kAccessDenied;
  DateTime when;
  *stamp = LocalDateTime(entry.st.st_mtim.tv_sec, &when) ? PackStamp(when) : 0;
  return kOk;
}

Status PosixFileSystem::SetStamp(const std::string& name, std::uint32_t stamp) {
  Entry entry;
  const Status looked = Lookup(name, &entry);
  if (looked != kOk) return looked;
  if (!entry.exists) return kFileNotFound;
  if (!IsRegular(entry.st) || IsReadOnly(entry.st)) return kAccessDenied;
  const DateTime when = UnpackStamp(stamp);
  std::tm local {};
  local.tm_year = when.year - 1900;
  local.tm_mon = when.month - 1;
  local.tm_mday = when.day;
  local.tm_hour = when.hour;
  local.tm_min = when.minute;
  local.tm_sec = when.second;
  local.tm_isdst = -1;
  const std::time_t mtime = std::mktime(&local);
  struct timespec times[2] {};
  times[0].tv_nsec = UTIME_OMIT;
  times[1].tv_sec = mtime;
  if (utimensat(AT_FDCWD, entry.path.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0) {
    return StatusFromErrno(errno, /*writing=*/true);
  }
  return kOk;
}

Status PosixFileSystem::CheckProgram(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !IsRegular(st)) return kFileNotFound;
  // access() alone would let root run a file without any execute bit.
  const bool executable =
      (st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0 && ::access(path.c_str(), X_OK) == 0;
  return executable ? kOk : kAccessDenied;
}

Status PosixFileSystem::GetDirectoryId(const std::string& dir, DirectoryId* id) {
  struct stat st {};
  if (::stat(HostDir(dir), &st) != 0) return DirectoryError(errno);
  if (!S_ISDIR(st.st_mode)) return kPathNotFound;
  id->device = static_cast<std::uint64_t>(st.st_dev);
  id->inode = static_cast<std::uint64_t>(st.st_ino);
  return kOk;
}

Status PosixFileSystem::MakeDirectory(const std::string& dir) {
  if (::mkdir(HostDir(dir), 0700) != 0) return DirectoryError(errno);
  return kOk;
}

Status PosixFileSystem::RemoveDirectory(const std::string& dir) {
  std::string path = dir;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  // rmdir never follows a link: a link named there is "not a directory".
  if (::rmdir(HostDir(path)) == 0) return kOk;
  if (errno == ENOTEMPTY || errno == EEXIST) return kAccessDenied;
  return DirectoryError(errno);
}

Status PosixFileSystem::RemoveSymlinks(const std::string& dir) {
  std::vector<std::string> links;
  Status status = WalkDirectory(dir, [&](const WalkEntry& entry) {
    if (entry.link()) links.emplace_back(dir + std::string(entry.name));
  });
  if (status == kPathNotFound) return kOk;  // a directory that is not there holds none
  for (const std::string& link : links) {
    if (::unlink(link.c_str()) != 0 && errno != ENOENT && status == kOk) {
      status = StatusFromErrno(errno, true);
    }
  }
  return status;
}

Status PosixFileSystem::ListDirectory(const std::string& dir,
                                      std::vector<DirectoryEntry>* entries) {
  entries->clear();
  const Status walked = WalkDirectory(dir, [&](const WalkEntry& entry) {
    entries->push_back({std::string(entry.name), entry.regular() && IsOrdinaryName(entry.name),
                        entry.directory()});
  });
  if (walked != kOk) {
    entries->clear();
    return walked;
  }
  std::sort(entries->begin(), entries->end(),
            [](const DirectoryEntry& a, const DirectoryEntry& b) { return a.name < b.name; });
  return kOk;
}

namespace {

class PosixFileLock : public FileLock {
 public:
  explicit PosixFileLock(int fd) : fd_(fd) {}
  // Closing the descriptor drops the lock.
  ~PosixFileLock() override { ::close(fd_); }
  PosixFileLock(const PosixFileLock&) = delete;
  PosixFileLock& operator=(const PosixFileLock&) = delete;

 private:
  int fd_;
};

}  // namespace

Status PosixFileSystem::TryLock(const std::string& name, std::unique_ptr<FileLock>* lock) {
  lock->reset();
  Entry entry;
  const Status looked = Lookup(name, &entry);
  if (looked != kOk) return looked;
  if (entry.base.empty() || HasWildcards(entry.base)) return kAccessDenied;
  if (entry.exists && !IsRegular(entry.st)) return kAccessDenied;
  // Read access is all a lock needs, so a read-only lock file serves too.
  const int fd = ::open(entry.path.c_str(),
                        O_RDONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
  if (fd < 0) return StatusFromErrno(errno, /*writing=*/!entry.exists);
  // Non-blocking, so that a name swapped for a pipe cannot hang the open;
  // what was opened is checked on the descriptor.
  struct stat st {};
  Status status = kOk;
  if (::fstat(fd, &st) != 0) {
    status = StatusFromErrno(errno);
  } else if (!IsRegular(st)) {
    status = kAccessDenied;
  }
  if (status != kOk) {
    ::close(fd);
    return status;
  }
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    const int err = errno;
    ::close(fd);
    if (err == EWOULDBLOCK) return kOk;
    return StatusFromErrno(err);
  }
  *lock = std::make_unique<PosixFileLock>(fd);
  return kOk;
}

}  // namespace tarnway
