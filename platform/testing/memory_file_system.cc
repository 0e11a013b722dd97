/*
 * Keeps files as shared nodes in one map per directory, keyed by the folded name, while
 * directories are found by their exact text with a trailing slash. Calls that take a file path
 * split it into those two keys, look up the node and then check its flags. An open file holds the
 * node itself and a position of its own, so what it writes shows at once in lookups and in other
 * open files of that node. Its writes pass through AdmitWrite, which applies the write countdown
 * and the capacity limit. Locks stand apart from the nodes, in two maps keyed by directory text
 * plus folded name.
 */
#include "platform/testing/memory_file_system.h"

#include <algorithm>
#include <functional>
#include <utility>

#include "platform/ascii_case.h"
#include "platform/wildcard.h"

namespace tarnway {

namespace {

std::string Fold(const std::string& s) { return UpperCased(s); }

// Gives the form used as a key of dirs_: "work" becomes "work/", and "" stays "" for the current
// directory. Case and backslashes are left as they are.
std::string NormalDir(std::string dir) {
  if (!dir.empty() && dir.back() != '/') dir += '/';
  return dir;
}

// Splits at the last slash of either kind and keeps that slash with the directory, so the result
// fits dirs_ directly: "work\sub\A.DAT" gives "work/sub/" and "A.DAT". A path that ends in a slash
// gives an empty name.
void SplitName(const std::string& path, std::string* dir, std::string* name) {
  const std::size_t slash = path.find_last_of("/\\");
  if (slash == std::string::npos) {
    dir->clear();
    *name = path;
  } else {
    *dir = path.substr(0, slash + 1);
    *name = path.substr(slash + 1);
  }
  std::replace(dir->begin(), dir->end(), '\\', '/');
}

}  // namespace

// Shares ownership of the node, so a file that is removed or replaced while open can still be read
// and written through this object. The file system is held by plain pointer and must outlive it.
class MemoryFileSystem::MemoryFile : public File {
 public:
  MemoryFile(MemoryFileSystem* fs, std::shared_ptr<Node> node, bool writable)
      : fs_(fs), node_(std::move(node)), writable_(writable) {}

  Status Read(void* buf, std::size_t n, std::size_t* got) override {
    if (!open_) return kFileNotOpen;
    const std::size_t size = node_->data.size();
    // A position past the end is pulled back to the end, which makes the read succeed with 0
    // bytes. With 10 bytes of data, a read of 5 at position 7 brings 3, and one at position 15
    // brings none.
    const std::size_t from = static_cast<std::size_t>(std::min<std::int64_t>(pos_, size));
    *got = std::min(n, size - from);
    std::copy_n(node_->data.data() + from, *got, static_cast<char*>(buf));
    pos_ += static_cast<std::int64_t>(*got);
    return kOk;
  }

  Status Write(const void* buf, std::size_t n) override {
    if (!open_) return kFileNotOpen;
    if (!writable_) return kAccessDenied;
    std::size_t allowed = 0;
    // A refusal here comes before the data or the position has changed.
    if (!fs_->AdmitWrite(n, static_cast<std::size_t>(pos_), node_->data.size(), &allowed)) {
      return kDiskWriteError;
    }
    std::string& data = node_->data;
    const auto at = static_cast<std::size_t>(pos_);
    // Growing to the end of the write also fills a gap left by Seek with zero bytes: 5 bytes
    // written at 15 into a file of 10 make it 20 long, with bytes 10 to 14 zero.
    if (data.size() < at + allowed) data.resize(at + allowed, '\0');
    std::copy_n(static_cast<const char*>(buf), allowed, data.begin() + static_cast<std::ptrdiff_t>(at));
    pos_ += static_cast<std::int64_t>(allowed);
    // A write cut short by the capacity keeps the part that fitted and moves the position past it,
    // yet reports an error.
    return allowed == n ? kOk : kDiskWriteError;
  }

  // Positions past the end are accepted, and the file does not grow until something is written
  // there. A negative position is refused and the old one kept.
  Status Seek(std::int64_t pos) override {
    if (!open_) return kFileNotOpen;
    if (pos < 0) return kDiskReadError;
    pos_ = pos;
    return kOk;
  }

  Status Size(std::int64_t* size) override {
    if (!open_) return kFileNotOpen;
    *size = static_cast<std::int64_t>(node_->data.size());
    return kOk;
  }

  // Cuts the file at the current position. With the position at or past the end nothing changes;
  // this call does not lengthen a file.
  Status Truncate() override {
    if (!open_) return kFileNotOpen;
    if (!writable_) return kAccessDenied;
    if (static_cast<std::size_t>(pos_) < node_->data.size()) {
      node_->data.resize(static_cast<std::size_t>(pos_));
    }
    return kOk;
  }

  Status Sync() override {
    if (!open_) return kFileNotOpen;
    return kOk;
  }

  // A second Close reports kFileNotOpen, as do the other calls once the file is closed.
  Status Close() override {
    if (!open_) return kFileNotOpen;
    open_ = false;
    return kOk;
  }

 private:
  MemoryFileSystem* fs_;
  std::shared_ptr<Node> node_;
  bool writable_;
  bool open_ = true;
  std::int64_t pos_ = 0;
};

// The current directory exists from the start, so plain names work without AddDirectory.
MemoryFileSystem::MemoryFileSystem() { dirs_[""]; }

// Indexing creates the directory when it is missing and leaves the files of an existing one alone.
// Parent directories are not added.
void MemoryFileSystem::AddDirectory(const std::string& dir) { dirs_[NormalDir(dir)]; }

MemoryFileSystem::Directory* MemoryFileSystem::FindDirectory(const std::string& dir) {
  auto it = dirs_.find(dir);
  return it == dirs_.end() ? nullptr : &it->second;
}

const MemoryFileSystem::Directory* MemoryFileSystem::FindDirectory(const std::string& dir) const {
  auto it = dirs_.find(dir);
  return it == dirs_.end() ? nullptr : &it->second;
}

// Gives null for a missing directory and a missing name alike, so callers that must tell them
// apart call FindDirectory themselves. Special entries are returned too, and callers have to check
// for them.
std::shared_ptr<MemoryFileSystem::Node> MemoryFileSystem::Lookup(const std::string& path) const {
  std::string dir, name;
  SplitName(path, &dir, &name);
  const Directory* d = FindDirectory(dir);
  if (d == nullptr) return nullptr;
  auto it = d->find(Fold(name));
  return it == d->end() ? nullptr : it->second;
}

// Puts a fresh node in place of an old one: read-only, special and executable go back to their
// defaults, and files already open keep the old node. The directory is created if needed. Neither
// the write countdown nor the capacity holds this call back, though its bytes count as used
// afterwards.
void MemoryFileSystem::WriteFile(const std::string& path, const std::string& data,
                                 std::uint32_t stamp) {
  std::string dir, name;
  SplitName(path, &dir, &name);
  auto node = std::make_shared<Node>();
  node->name = name;
  node->data = data;
  node->stamp = stamp;
  dirs_[dir][Fold(name)] = node;
}

std::string MemoryFileSystem::ReadFile(const std::string& path) const {
  auto node = Lookup(path);
  return node ? node->data : std::string();
}

bool MemoryFileSystem::Exists(const std::string& path) const {
  auto node = Lookup(path);
  return node && !node->special;
}

void MemoryFileSystem::SetReadOnly(const std::string& path, bool read_only) {
  if (auto node = Lookup(path)) node->read_only = read_only;
}

void MemoryFileSystem::SetExecutable(const std::string& path, bool executable) {
  if (auto node = Lookup(path)) node->executable = executable;
}

// The node was stored just before, so the lookup cannot come back null.
void MemoryFileSystem::AddSpecialEntry(const std::string& path) {
  WriteFile(path, "");
  Lookup(path)->special = true;
}

std::vector<std::string> MemoryFileSystem::List(const std::string& dir) const {
  std::vector<std::string> names;
  if (const Directory* d = FindDirectory(NormalDir(dir))) {
    for (const auto& [key, node] : *d) {
      if (!node->special && IsOrdinaryName(node->name)) names.push_back(node->name);
    }
  }
  return names;
}

void MemoryFileSystem::FailWritesAfter(int n) { writes_before_failure_ = n; }

void MemoryFileSystem::SetCapacity(std::int64_t bytes) { capacity_ = bytes; }

// Sums the nodes that stand in a directory. A removed file that is still open no longer counts.
std::int64_t MemoryFileSystem::UsedBytes() const {
  std::int64_t used = 0;
  for (const auto& [dir, files] : dirs_) {
    for (const auto& [key, node] : files) used += static_cast<std::int64_t>(node->data.size());
  }
  return used;
}

// Takes the countdown first, then the capacity. With a capacity of 110 and a single file of 100
// bytes, 20 bytes written at 95 overwrite 5 and find 10 free, so 15 are allowed; 10 bytes written
// at 105 lose 5 to the gap, so 5 are allowed.
bool MemoryFileSystem::AdmitWrite(std::size_t n, std::size_t pos, std::size_t size,
                                  std::size_t* allowed) {
  if (writes_before_failure_ == 0) return false;
  // The count stops at 0 and stays there, so later writes keep failing until FailWritesAfter is
  // called again. A write that the capacity then cuts short has used up its turn as well.
  if (writes_before_failure_ > 0) --writes_before_failure_;
  *allowed = n;
  if (capacity_ >= 0) {
    // A write past the end also fills the gap before it.
    const auto gap = static_cast<std::int64_t>(pos > size ? pos - size : 0);
    // Added after the free room is held at 0 or more, so old bytes can be overwritten even when
    // the capacity was set below what is already used.
    const auto overwritten = static_cast<std::int64_t>(pos < size ? std::min(n, size - pos) : 0);
    const std::int64_t room =
        std::max<std::int64_t>(0, capacity_ - UsedBytes() - gap) + overwritten;
    *allowed = static_cast<std::size_t>(std::min<std::int64_t>(room, static_cast<std::int64_t>(n)));
  }
  return true;
}

Status MemoryFileSystem::Open(const std::string& name, OpenMode mode,
                              std::unique_ptr<File>* file) {
  std::string dir, base;
  SplitName(name, &dir, &base);
  Directory* d = FindDirectory(dir);
  if (d == nullptr) return kPathNotFound;
  // An empty base comes from a path such as "work/", which names no file.
  if (base.empty() || HasWildcards(base)) return kFileNotFound;
  const std::string key = Fold(base);
  auto it = d->find(key);
  std::shared_ptr<Node> node;
  if (it != d->end()) {
    node = it->second;
    // Both refusals must come before the clearing below, or a refused kCreate would still empty
    // the file.
    if (node->special) return kAccessDenied;
    if (node->read_only && mode != OpenMode::kRead) return kAccessDenied;
    // The same node is emptied, so its stored spelling, stamp and flags stay, and files already
    // open on it see the data vanish.
    if (mode == OpenMode::kCreate) node->data.clear();
  } else {
    if (mode != OpenMode::kCreate) return kFileNotFound;
    node = std::make_shared<Node>();
    node->name = base;
    node->stamp = default_stamp_;
    (*d)[key] = node;
  }
  *file = std::make_unique<MemoryFile>(this, node, mode != OpenMode::kRead);
  return kOk;
}

// Wildcards apply to the last part of the pattern; the directory part is taken literally. Names
// come in the order of their folded keys.
Status MemoryFileSystem::Find(const std::string& pattern, std::vector<std::string>* names) {
  std::string dir, base;
  SplitName(pattern, &dir, &base);
  names->clear();
  const Directory* d = FindDirectory(dir);
  // A search in a missing directory succeeds and finds nothing, whereas Open and Remove report
  // kPathNotFound.
  if (d == nullptr) return kOk;
  for (const auto& [key, node] : *d) {
    if (node->special || !IsOrdinaryName(node->name)) continue;
    if (WildcardMatch(base, node->name)) names->push_back(node->name);
  }
  return kOk;
}

Status MemoryFileSystem::Remove(const std::string& name) {
  std::string dir, base;
  SplitName(name, &dir, &base);
  Directory* d = FindDirectory(dir);
  if (d == nullptr) return kPathNotFound;
  auto it = d->find(Fold(base));
  if (it == d->end()) return kFileNotFound;
  if (it->second->read_only || it->second->special) return kAccessDenied;
  d->erase(it);
  return kOk;
}

// Adds one check to Replace: a target that exists is refused unless both paths fold to the same
// text, so "a.ndx" to "A.NDX" may change the spelling. A missing source falls through to Replace,
// which reports it.
Status MemoryFileSystem::Rename(const std::string& from, const std::string& to) {
  // As on the host, a missing source is reported before a taken name.
  if (Lookup(from) != nullptr && Lookup(to) != nullptr && Fold(from) != Fold(to)) {
    return kAccessDenied;
  }
  return Replace(from, to);
}

// Moves the node itself, so data, stamp and flags travel with it and open files stay attached. A
// read-only source may be moved; a read-only target may not be overwritten.
Status MemoryFileSystem::Replace(const std::string& from, const std::string& to) {
  std::string from_dir, from_base, to_dir, to_base;
  SplitName(from, &from_dir, &from_base);
  SplitName(to, &to_dir, &to_base);
  Directory* src = FindDirectory(from_dir);
  Directory* dst = FindDirectory(to_dir);
  if (src == nullptr || dst == nullptr) return kPathNotFound;
  auto it = src->find(Fold(from_base));
  if (it == src->end()) return kFileNotFound;
  if (it->second->special) return kAccessDenied;
  auto existing = dst->find(Fold(to_base));
  // Source and target are the same node when just the case of the name changes. The target's flags
  // must not count then, or a read-only file could not be respelled.
  if (existing != dst->end() && existing->second != it->second &&
      (existing->second->read_only || existing->second->special)) {
    return kAccessDenied;
  }
  // Holds the node across the erase, which makes the iterator invalid and could free the node.
  // Erasing has to come before storing: when both names fold to one key, the other order would
  // delete the file just stored.
  auto node = it->second;
  src->erase(it);
  node->name = to_base;
  (*dst)[Fold(to_base)] = node;
  return kOk;
}

Status MemoryFileSystem::SyncDirectory(const std::string& dir) {
  return FindDirectory(NormalDir(dir)) == nullptr ? kPathNotFound : kOk;
}

Status MemoryFileSystem::GetStamp(const std::string& name, std::uint32_t* stamp) {
  auto node = Lookup(name);
  if (!node) return kFileNotFound;
  if (node->special) return kAccessDenied;
  *stamp = node->stamp;
  return kOk;
}

Status MemoryFileSystem::SetStamp(const std::string& name, std::uint32_t stamp) {
  auto node = Lookup(name);
  if (!node) return kFileNotFound;
  if (node->special || node->read_only) return kAccessDenied;
  node->stamp = stamp;
  return kOk;
}

// A special entry counts as not found here, where Open and Remove answer kAccessDenied.
Status MemoryFileSystem::CheckProgram(const std::string& path) {
  auto node = Lookup(path);
  if (!node || node->special) return kFileNotFound;
  return node->executable ? kOk : kAccessDenied;
}

// The id follows from the directory text alone, so a directory removed and made again gets the
// same one within a run.
Status MemoryFileSystem::GetDirectoryId(const std::string& dir, DirectoryId* id) {
  const std::string key = NormalDir(dir);
  auto it = dirs_.find(key);
  if (it == dirs_.end()) return kPathNotFound;
  id->device = 1;
  // Stable while other directories come and go.
  id->inode = std::hash<std::string>{}(key);
  return kOk;
}

// Makes one level; the parent must exist already. The current directory or an existing one is
// refused with kAccessDenied.
Status MemoryFileSystem::MakeDirectory(const std::string& dir) {
  const std::string key = NormalDir(dir);
  if (key.empty() || dirs_.count(key) != 0) return kAccessDenied;
  std::string parent, name;
  // Without its last slash "work/sub/" splits into "work/" and "sub"; with it the name would be
  // empty.
  SplitName(key.substr(0, key.size() - 1), &parent, &name);
  const Directory* above = FindDirectory(parent);
  if (above == nullptr) return kPathNotFound;
  // A file of that name takes it.
  if (above->count(Fold(name)) != 0) return kAccessDenied;
  dirs_[key];
  return kOk;
}

// Refuses while the directory holds entries, special ones included, or while another directory
// lies below it at any depth.
Status MemoryFileSystem::RemoveDirectory(const std::string& dir) {
  const std::string key = NormalDir(dir);
  auto it = dirs_.find(key);
  if (key.empty() || it == dirs_.end()) return kPathNotFound;
  if (!it->second.empty()) return kAccessDenied;
  for (const auto& [path, unused] : dirs_) {
    // The length test skips the directory itself. As the key ends in a slash, "work/" matches
    // "work/sub/" but not "workshop/".
    if (path.size() > key.size() && path.compare(0, key.size(), key) == 0) return kAccessDenied;
  }
  dirs_.erase(it);
  return kOk;
}

// Drops the special entries of this one directory and leaves those below it. A missing directory
// is no error.
Status MemoryFileSystem::RemoveSymlinks(const std::string& dir) {
  if (Directory* d = FindDirectory(NormalDir(dir))) {
    std::erase_if(*d, [](const auto& entry) { return entry.second->special; });
  }
  return kOk;
}

// Holding the object is holding the lock: its destructor gives the key back, so the file system
// must outlive it. A copy would release the lock while the other still stood for it, hence no
// copying.
class MemoryFileSystem::MemoryLock : public FileLock {
 public:
  MemoryLock(MemoryFileSystem* fs, std::string key) : fs_(fs), key_(std::move(key)) {}
  ~MemoryLock() override { fs_->held_here_.erase(key_); }
  MemoryLock(const MemoryLock&) = delete;
  MemoryLock& operator=(const MemoryLock&) = delete;

 private:
  MemoryFileSystem* fs_;
  std::string key_;
};

// The key must be built just as TryLock builds it, or the hold would not be found. A count of 0
// blocks nothing.
void MemoryFileSystem::HoldLockElsewhere(const std::string& path, int tries) {
  std::string dir, name;
  SplitName(path, &dir, &name);
  held_elsewhere_[dir + Fold(name)] = tries;
}

bool MemoryFileSystem::LockHeld(const std::string& path) const {
  std::string dir, name;
  SplitName(path, &dir, &name);
  return held_here_.contains(dir + Fold(name));
}

Status MemoryFileSystem::ListDirectory(const std::string& dir,
                                       std::vector<DirectoryEntry>* entries) {
  entries->clear();
  const std::string normal = NormalDir(dir);
  const Directory* d = FindDirectory(normal);
  if (d == nullptr) return kPathNotFound;
  for (const auto& [key, node] : *d) {
    entries->push_back({node->name, !node->special && IsOrdinaryName(node->name)});
  }
  // Directories below it stand in it as entries too.
  for (const auto& [path, unused] : dirs_) {
    if (path.size() <= normal.size() || path.compare(0, normal.size(), normal) != 0) continue;
    // Drops the common prefix and the last slash. For "work/", the path "work/sub/" leaves "sub"
    // and is listed, while "work/sub/deep/" leaves "sub/deep" and is passed over as lying deeper.
    const std::string rest = path.substr(normal.size(), path.size() - normal.size() - 1);
    if (!rest.empty() && rest.find('/') == std::string::npos) {
      entries->push_back({rest, false, true});
    }
  }
  return kOk;
}

// A lock held by someone is no error: the call returns kOk with `lock` null, so callers must look
// at both. A missing file is created even when the lock is then not granted, and it stays after
// the release.
Status MemoryFileSystem::TryLock(const std::string& name, std::unique_ptr<FileLock>* lock) {
  lock->reset();
  ++lock_tries_;
  std::string dir, base;
  SplitName(name, &dir, &base);
  if (FindDirectory(dir) == nullptr) return kPathNotFound;
  auto node = Lookup(name);
  if (node && node->special) return kAccessDenied;
  if (!node) WriteFile(name, "");
  const std::string key = dir + Fold(base);
  if (auto it = held_elsewhere_.find(key); it != held_elsewhere_.end()) {
    // With a count of 2, two tries come back without the lock and bring it to 0; the third drops
    // the entry and goes on. A negative count is never lowered, so it blocks for good.
    if (it->second != 0) {
      if (it->second > 0) --it->second;
      return kOk;
    }
    held_elsewhere_.erase(it);
  }
  if (held_here_.contains(key)) return kOk;  // a second lock of this process waits as well
  held_here_[key] = true;
  *lock = std::make_unique<MemoryLock>(this, key);
  return kOk;
}

}  // namespace tarnway
