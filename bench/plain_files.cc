/*
 * Does the benchmark's file work in two styles. PlainCopy and PlainTruncate use bare system calls
 * and report failure as false, leaving the decision to the caller; the directory chores use mostly
 * std::filesystem and end the program through Die when they cannot go on. The chores that work on
 * a whole directory take their list from FileNames, so they see only the regular files directly in
 * it.
 */
#include "bench/plain_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

namespace tarnway::bench {

namespace fs = std::filesystem;

namespace {

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }
  // Closes ahead of the destructor so that the caller learns close's result, which can carry a
  // late write error. Setting -1 keeps the destructor from closing the same number again.
  bool Close() {
    const int r = close(fd_);
    fd_ = -1;
    return r == 0;
  }

 private:
  int fd_;
};

// write may take less than it is offered, so the rest is offered again: of 131072 bytes with
// 100000 taken, 31072 remain.
bool WriteAll(int fd, const char* data, std::size_t n) {
  while (n > 0) {
    const ssize_t w = write(fd, data, n);
    if (w <= 0) return false;
    data += w;
    n -= static_cast<std::size_t>(w);
  }
  return true;
}

}  // namespace

bool PlainCopy(const std::string& from, const std::string& to, bool append) {
  Descriptor in(open(from.c_str(), O_RDONLY | O_CLOEXEC));
  Descriptor out(open(to.c_str(),
                      O_WRONLY | O_CREAT | O_CLOEXEC | (append ? O_APPEND : O_TRUNC), 0644));
  if (in.get() < 0 || out.get() < 0) return false;
  // Allocated on the first call and kept, so later copies do not pay for it. All calls share it,
  // so two copies must not run at once.
  static std::unique_ptr<char[]> buffer(new char[kPlainCopyBuffer]);
  for (;;) {
    const ssize_t got = read(in.get(), buffer.get(), kPlainCopyBuffer);
    if (got < 0) return false;
    if (got == 0) break;
    if (!WriteAll(out.get(), buffer.get(), static_cast<std::size_t>(got))) return false;
  }
  return out.Close();
}

bool PlainTruncate(const std::string& path, std::int64_t size) {
  Descriptor file(open(path.c_str(), O_RDWR | O_CLOEXEC));
  if (file.get() < 0) return false;
  // ftruncate also lengthens: a `size` beyond the end fills the file up with zero bytes.
  if (ftruncate(file.get(), static_cast<off_t>(size)) != 0) return false;
  return file.Close();
}

void RemoveTree(const std::string& dir) {
  std::error_code error;
  // A missing directory is no error to remove_all, so FreshDirectory also works on a path that
  // does not exist yet.
  fs::remove_all(dir, error);
  if (error) Die("cannot remove " + dir + ": " + error.message());
}

void FreshDirectory(const std::string& dir) {
  RemoveTree(dir);
  std::error_code error;
  fs::create_directories(dir, error);
  if (error) Die("cannot create " + dir + ": " + error.message());
}

void CopyOneFile(const std::string& from, const std::string& to) {
  std::error_code error;
  fs::copy_file(from, to, fs::copy_options::overwrite_existing, error);
  if (error) Die("cannot copy " + from + " to " + to + ": " + error.message());
}

// `to` must already exist; files of the same name in it are overwritten.
void CopyFiles(const std::string& from, const std::string& to) {
  for (const std::string& name : FileNames(from)) CopyOneFile(from + "/" + name, to + "/" + name);
}

void ReadFiles(const std::string& dir) {
  std::vector<char> buffer(kPlainCopyBuffer);
  for (const std::string& name : FileNames(dir)) {
    const int fd = open((dir + "/" + name).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) Die("cannot read " + dir + "/" + name);
    while (read(fd, buffer.data(), buffer.size()) > 0) {
    }
    close(fd);
  }
}

std::int64_t FileSize(const std::string& path) {
  std::error_code error;
  const auto size = fs::file_size(path, error);
  return error ? -1 : static_cast<std::int64_t>(size);
}

std::int64_t DirectoryBytes(const std::string& dir) {
  std::int64_t total = 0;
  // FileSize gives -1 for a file it cannot size; the lower bound of 0 keeps that from reducing the
  // total.
  for (const std::string& name : FileNames(dir)) total += std::max<std::int64_t>(0, FileSize(dir + "/" + name));
  return total;
}

std::vector<std::string> FileNames(const std::string& dir) {
  std::vector<std::string> names;
  std::error_code error;
  // If the directory cannot be opened, the iterator equals the end and the list comes back empty,
  // with no message.
  for (const auto& entry : fs::directory_iterator(dir, error)) {
    if (entry.is_regular_file()) names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

void SettleFileSystem() { sync(); }

// std::exit does not destroy the callers' local objects, so nothing may rely on their destructors
// after this call.
void Die(const std::string& why) {
  std::fprintf(stderr, "tarnway-bench: %s\n", why.c_str());
  std::exit(1);
}

}  // namespace tarnway::bench
