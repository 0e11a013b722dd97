/*
 * Cuts path strings apart and does whole-file jobs (search, erase, append, copy, read, remove a
 * tree) through the FileSystem interface. DirectoryOf, BaseName and ChangeExtension all build on
 * SplitPath, so they agree on where the directory ends. Operations that open a file close it again
 * even when a later step fails, and return the earlier failure. AppendFile places the target at
 * its end and leaves the copying and closing to CopyFileData.
 */
#include "common/file_helpers.h"

#include <memory>
#include <vector>

#include "platform/wildcard.h"

namespace tarnway {

namespace {

constexpr std::size_t kCopyBufferSize = 20000;

bool IsSeparator(char c) { return c == '/' || c == '\\' || c == ':'; }

}  // namespace

PathParts SplitPath(std::string_view path) {
  std::size_t start = 0;
  // `i` is one past the character looked at, so it is already the start of the file part: 7 for
  // "C:\QWK\IN.ZIP". Counting this way also keeps the unsigned index from passing below zero.
  for (std::size_t i = path.size(); i > 0; --i) {
    if (IsSeparator(path[i - 1])) {
      start = i;
      break;
    }
  }
  PathParts parts;
  parts.directory = std::string(path.substr(0, start));
  const std::string_view file = path.substr(start);
  const std::size_t dot = file.find('.');
  // Without a dot `dot` is npos, and substr takes the whole file part as the name.
  parts.name = std::string(file.substr(0, dot));
  if (dot != std::string_view::npos) parts.extension = std::string(file.substr(dot));
  return parts;
}

std::string DirectoryOf(std::string_view path) { return SplitPath(path).directory; }

std::string BaseName(std::string_view path) {
  const std::string directory = DirectoryOf(path);
  return std::string(path.substr(directory.size()));
}

std::string ChangeExtension(std::string_view path, std::string_view extension) {
  PathParts parts = SplitPath(path);
  return parts.directory + parts.name + std::string(extension);
}

Status FileExists(FileSystem& fs, const std::string& name, bool* exists) {
  std::vector<std::string> found;
  // The flag is set even when the search fails, so callers look at the status first.
  const Status searched = fs.Find(name, &found);
  *exists = !found.empty();
  return searched;
}

Status EraseFiles(FileSystem& fs, const std::string& pattern) {
  if (!HasWildcards(BaseName(pattern))) {
    const Status status = fs.Remove(pattern);
    return status == kFileNotFound ? kOk : status;
  }
  // The search gives bare names, so the directory has to be put back in front of each before
  // removing it.
  const std::string directory = DirectoryOf(pattern);
  std::vector<std::string> names;
  RETURN_IF_ERROR(fs.Find(pattern, &names));
  FirstError first;
  for (const std::string& found : names) {
    const Status status = fs.Remove(directory + found);
    // Gone in the meantime: erased all the same.
    if (status != kFileNotFound) first.Note(status);
  }
  return first.status();
}

Status AppendFile(FileSystem& fs, const std::string& source,
                  const std::string& target) {
  std::unique_ptr<File> out;
  if (fs.Open(target, OpenMode::kReadWrite, &out) == kOk) {
    std::int64_t size = 0;
    Status status = out->Size(&size);
    if (status == kOk) status = out->Seek(size);
    if (status != kOk) {
      out->Close().IgnoreError();  // the failure that counts is the one above
      return status;
    }
  } else RETURN_IF_ERROR(fs.Open(target, OpenMode::kCreate, &out));
  // The target is open by now, so a source that cannot be opened leaves a newly created target
  // behind, empty.
  std::unique_ptr<File> in;
  if (const Status opened = fs.Open(source, OpenMode::kReadWrite, &in); opened != kOk) {
    out->Close().IgnoreError();  // the failure that counts is the open's
    return opened;
  }
  return CopyFileData(*in, *out);
}

Status CopyFileData(File& source, File& target) {
  std::vector<char> buffer(kCopyBufferSize);
  Status status = kOk;
  for (;;) {
    std::size_t got = 0;
    status = source.Read(buffer.data(), buffer.size(), &got);
    // A read of zero bytes is the end of the source; a short read is written at its own length.
    if (status != kOk || got == 0) break;
    status = target.Write(buffer.data(), got);
    if (status != kOk) break;
  }
  // Both files are closed however the loop ended. A read or write failure outranks the closes, and
  // the target's close outranks the source's.
  const Status closed_source = source.Close();
  const Status closed_target = target.Close();
  if (status == kOk) status = closed_target;
  if (status == kOk) status = closed_source;
  return status;
}

Status RemoveTree(FileSystem& fs, const std::string& dir) {
  // Links first, so that no entry left is one: what stays is files and
  // directories, each removed as what it is.
  FirstError first;
  first.Note(fs.RemoveSymlinks(dir));
  std::vector<DirectoryEntry> entries;
  if (const Status listed = fs.ListDirectory(dir, &entries); listed != kOk) {
    // A directory that is not there is gone already.
    if (listed != kPathNotFound) first.Note(listed);
    return first.status();
  }
  for (const DirectoryEntry& entry : entries) {
    // The "/" added for a subdirectory keeps the rule that `dir` ends in one, which the plain
    // joining of names relies on. A failure is noted and the loop goes on to the next entry.
    first.Note(entry.directory ? RemoveTree(fs, dir + entry.name + "/")
                               : fs.Remove(dir + entry.name));
  }
  first.Note(fs.RemoveDirectory(dir));
  return first.status();
}

Status ReadWholeFile(FileSystem& fs, const std::string& name, std::string* bytes) {
  bytes->clear();
  std::unique_ptr<File> file;
  RETURN_IF_ERROR(fs.Open(name, OpenMode::kRead, &file));
  std::int64_t size = 0;
  Status status = file->Size(&size);
  if (status == kOk) {
    bytes->resize(static_cast<std::size_t>(size));
    std::size_t have = 0;
    status = file->Read(bytes->data(), bytes->size(), &have);
    // Cut to what was read, so that no zero bytes from the resize remain after a short or failed
    // read.
    bytes->resize(have);
  }
  const Status closed = file->Close();
  return status != kOk ? status : closed;
}

Status CreateDummyFile(FileSystem& fs, const std::string& name) {
  std::unique_ptr<File> file;
  RETURN_IF_ERROR(fs.Open(name, OpenMode::kCreate, &file));
  const char byte = 'P';
  const Status written = file->Write(&byte, 1);
  const Status closed = file->Close();
  return written != kOk ? written : closed;
}

}  // namespace tarnway
