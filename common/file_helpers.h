// Small file operations that every stage uses. Each one that changes the disk
// returns the status of its first failure (0 when everything went through);
// a failed rename, erase or append leaves things as far as it got, and the
// caller decides what the failure means for the data it holds.
#pragma once

#include <string>
#include <string_view>

#include "platform/file_system.h"

namespace tarnway {

struct PathParts {
  std::string directory;  // up to and including the last "/", "\" or ":"
  std::string name;       // up to the first dot after the directory
  std::string extension;  // from that dot to the end, dot included
};

// Purely textual; nothing is looked up on disk.
PathParts SplitPath(std::string_view path);
std::string DirectoryOf(std::string_view path);
// The bare file name: the path without its directory part.
std::string BaseName(std::string_view path);
// Replaces the extension (everything from the first dot of the file name) by
// `extension`, which carries its own dot; an empty one removes it.
std::string ChangeExtension(std::string_view path, std::string_view extension);

// Sets `*exists` to whether at least one ordinary file matches `name`
// (wildcards allowed); a search that fails tells nothing, and is the result.
Status FileExists(FileSystem& fs, const std::string& name, bool* exists);
// Erases every ordinary file matching the wildcard pattern `pattern`, going
// on past a file it cannot erase; the result is the first failure. Nothing
// to erase is success. A name without wildcards names one file, the one the
// file layer finds for it: never a second one whose name differs only in
// letter case.
Status EraseFiles(FileSystem& fs, const std::string& pattern);
// Appends the whole of `source` to `target`, creating `target` when it cannot
// be opened. Nothing is appended when `source` cannot be opened.
Status AppendFile(FileSystem& fs, const std::string& source,
                  const std::string& target);
// Copies from the source's position to its end into the target at its
// position, through one 20,000-byte buffer, then closes both.
Status CopyFileData(File& source, File& target);

// Removes the directory `dir` (ending in "/") with everything in it: files,
// links (never followed) and the directories below it. A directory that is
// not there is success; otherwise the result is the first failure, and what
// could not be removed stays.
Status RemoveTree(FileSystem& fs, const std::string& dir);

// The whole of a file that is small enough to hold: `bytes` gets what could
// be read; the result is the first failure to open, measure, read or close.
Status ReadWholeFile(FileSystem& fs, const std::string& name, std::string* bytes);

// Creates (or truncates) the file and writes one byte into it.
Status CreateDummyFile(FileSystem& fs, const std::string& name);

}  // namespace tarnway
