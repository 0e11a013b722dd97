// Plain file work on the host: the copies that stand for the physical floor
// of a stage (bytes moved with read and write and nothing else), and the
// directory chores of preparing each round.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tarnway::bench {

// The buffer of the plain copies: 128 KiB, the size coreutils' cp and cat
// move data in.
inline constexpr std::size_t kPlainCopyBuffer = 128 * 1024;

// Appends (or, with append false, copies over) `from` to `to` with read and
// write calls of kPlainCopyBuffer bytes. False on any failure.
bool PlainCopy(const std::string& from, const std::string& to, bool append);

// Cuts the file to `size` bytes (open, ftruncate, close).
bool PlainTruncate(const std::string& path, std::int64_t size);

// Removes `dir` with everything in it, then creates it empty. Ends the
// benchmark with a message when it cannot.
void FreshDirectory(const std::string& dir);
void RemoveTree(const std::string& dir);

// Copies the regular files of `from` into `to` under the same names.
void CopyFiles(const std::string& from, const std::string& to);

// Reads every regular file of `dir` once, into nothing: the page cache then
// holds them.
void ReadFiles(const std::string& dir);

// Copies one file (std::filesystem, not timed).
void CopyOneFile(const std::string& from, const std::string& to);

// Sizes in bytes; -1 when the file is missing.
std::int64_t FileSize(const std::string& path);
std::int64_t DirectoryBytes(const std::string& dir);

// The regular files directly in `dir`, sorted by name.
std::vector<std::string> FileNames(const std::string& dir);

// Writes out every dirty page of the system and waits for it (sync), so that
// a timed run neither meets the write-back of an earlier one nor leaves its
// own to the next.
void SettleFileSystem();

// Stops the benchmark: the line on standard error, exit code 1.
[[noreturn]] void Die(const std::string& why);

}  // namespace tarnway::bench
