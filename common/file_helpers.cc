#include "common/file_helpers.h"

#include <memory>
#include <vector>

namespace tarnway {

namespace {

constexpr std::size_t kCopyBufferSize = 20000;

bool IsSeparator(char c) { return c == '/' || c == '\\' || c == ':'; }

}  // namespace

PathParts SplitPath(std::string_view path) {
  std::size_t start = 0;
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

bool FileExists(FileSystem& fs, const std::string& name) {
  return !fs.Find(name).empty();
}

void EraseFiles(FileSystem& fs, const std::string& pattern) {
  const std::string directory = DirectoryOf(pattern);
  for (const std::string& found : fs.Find(pattern)) {
    fs.Remove(directory + found).IgnoreError();
  }
}

void RenameFile(FileSystem& fs, const std::string& from, const std::string& to) {
  fs.Rename(from, to).IgnoreError();
}

void AppendFile(FileSystem& fs, const std::string& source,
                const std::string& target) {
  std::unique_ptr<File> out;
  if (fs.Open(target, OpenMode::kReadWrite, &out) == kOk) {
    std::int64_t size = 0;
    if (out->Size(&size) != kOk || out->Seek(size) != kOk) {
      out->Close().IgnoreError();
      return;
    }
  } else if (fs.Open(target, OpenMode::kCreate, &out) != kOk) {
    return;
  }
  std::unique_ptr<File> in;
  if (fs.Open(source, OpenMode::kReadWrite, &in) != kOk) {
    out->Close().IgnoreError();
    return;
  }
  CopyFileData(*in, *out);
}

void CopyFileData(File& source, File& target) {
  std::vector<char> buffer(kCopyBufferSize);
  for (;;) {
    std::size_t got = 0;
    if (source.Read(buffer.data(), buffer.size(), &got) != kOk || got == 0) break;
    if (target.Write(buffer.data(), got) != kOk) break;
  }
  source.Close().IgnoreError();
  target.Close().IgnoreError();
}

void CreateDummyFile(FileSystem& fs, const std::string& name) {
  std::unique_ptr<File> file;
  if (fs.Open(name, OpenMode::kCreate, &file) != kOk) return;
  const char byte = 'P';
  file->Write(&byte, 1).IgnoreError();
  file->Close().IgnoreError();
}

}  // namespace tarnway
