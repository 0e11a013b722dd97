/*
 * Gives status codes their words and turns host errno values into status codes. The words come
 * from a table that meaning() searches from the top, by equality of the code. The stream operator
 * prints the number, not the words.
 */
#include "platform/status.h"

#include <cerrno>
#include <ostream>

namespace tarnway {

namespace {

struct Meaning {
  Status status;
  std::string_view words;
};

// A status without a row here still works but reads as "error". The words are string literals, so
// the view that meaning() returns stays valid after the Status is gone.
constexpr Meaning kMeanings[] = {
    {kNoUnpacker, "no unpacker takes this kind of archive, or the packer was not found"},
    {kZipUnpackerNotFound, "the zip unpacker was not found"},
    {kArjUnpackerNotFound, "the ARJ unpacker was not found"},
    {kLhaUnpackerNotFound, "the LHA unpacker was not found"},
    {kArchiverFailed, "the archiver failed"},
    {kFileNotFound, "file not found"},
    {kPathNotFound, "path not found"},
    {kTooManyOpenFiles, "too many open files"},
    {kAccessDenied, "access denied"},
    {kInvalidHandle, "invalid handle"},
    {kNotEnoughMemory, "not enough memory"},
    {kInvalidFormat, "not a program"},
    {kInvalidData, "invalid data"},
    {kLockViolation, "another run holds the lock"},
    {kDiskReadError, "disk read error"},
    {kDiskWriteError, "disk full or write error"},
    {kFileNotOpen, "file not open"},
};

}  // namespace

std::string_view Status::meaning() const {
  for (const Meaning& m : kMeanings) {
    if (m.status == *this) return m.words;
  }
  // kOk ends here too, having no row, so ask ok() before printing the words.
  return "error";
}

std::ostream& operator<<(std::ostream& out, Status status) { return out << status.code(); }

// `writing` counts only for an errno without a case of its own: EIO gives 101 when writing and 100
// otherwise, while ENOSPC gives 101 either way.
Status StatusFromErrno(int err, bool writing) {
  switch (err) {
    case 0:
      return kOk;
    case ENOENT:
      return kFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
      return kPathNotFound;
    case EMFILE:
    case ENFILE:
      return kTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ELOOP:
    case EEXIST:
    case ETXTBSY:
      return kAccessDenied;
    case EBADF:
      return kInvalidHandle;
    case ENOMEM:
      return kNotEnoughMemory;
    case ENOEXEC:
      return kInvalidFormat;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return kDiskWriteError;
    default:
      return writing ? kDiskWriteError : kDiskReadError;
  }
}

}  // namespace tarnway
