// The result of every operation that can fail: a signed 16-bit value, 0 for
// success, a positive MS-DOS error number for a failed system service, and
// the negative values of the archiver operations. The value is the exit code
// of a run.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string_view>

namespace tarnway {

class [[nodiscard]] Status {
 public:
  constexpr Status() = default;
  // Implicit, so that a code reads as a status wherever one is expected.
  constexpr Status(std::int16_t code) : code_(code) {}  // NOLINT(google-explicit-constructor)

  constexpr bool ok() const { return code_ == 0; }
  constexpr std::int16_t code() const { return code_; }
  // The words that say what went wrong, as the run's error line prints them.
  std::string_view meaning() const;

  // Marks a status the caller drops on purpose.
  constexpr void IgnoreError() const {}

  friend constexpr bool operator==(Status a, Status b) = default;

 private:
  std::int16_t code_ = 0;
};

// Prints the code, so that test failures show it.
std::ostream& operator<<(std::ostream& out, Status status);

inline constexpr Status kOk{0};

// MS-DOS error numbers.
inline constexpr Status kFileNotFound{2};
inline constexpr Status kPathNotFound{3};
inline constexpr Status kTooManyOpenFiles{4};
inline constexpr Status kAccessDenied{5};
inline constexpr Status kInvalidHandle{6};
inline constexpr Status kNotEnoughMemory{8};
inline constexpr Status kInvalidFormat{11};
inline constexpr Status kInvalidData{13};
inline constexpr Status kLockViolation{33};  // another run holds the lock
inline constexpr Status kDiskReadError{100};
inline constexpr Status kDiskWriteError{101};
inline constexpr Status kFileNotOpen{103};

// Archiver operations.
inline constexpr Status kNoUnpacker{-1};            // also: packer not found
inline constexpr Status kZipUnpackerNotFound{-2};
inline constexpr Status kArjUnpackerNotFound{-3};
inline constexpr Status kLhaUnpackerNotFound{-4};
inline constexpr Status kArchiverFailed{-5};        // ran, but exited non-zero or was killed

// Converts a host errno value into the MS-DOS error number it stands for.
// `writing` selects 101 instead of 100 for generic I/O failures.
Status StatusFromErrno(int err, bool writing = false);

// The first failure of steps that must all be taken even when one fails (the
// rest of a cleanup, the close after a failed write): each step's status is
// noted, and the first failure is what the whole reports.
class FirstError {
 public:
  void Note(Status status) {
    if (status_.ok()) status_ = status;
  }
  bool ok() const { return status_.ok(); }
  Status status() const { return status_; }

 private:
  Status status_ = kOk;
};

}  // namespace tarnway

// Returns the status of `expr` from the enclosing function when it is a
// failure, so that a function reads as its steps.
#define RETURN_IF_ERROR(expr)                                         \
  do {                                                                \
    if (const ::tarnway::Status tarnway_status_ = (expr);             \
        !tarnway_status_.ok()) {                                      \
      return tarnway_status_;                                         \
    }                                                                 \
  } while (false)
