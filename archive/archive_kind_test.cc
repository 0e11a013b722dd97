/*
 * Checks archive recognition against a memory file system: which leading bytes give which kind,
 * and which outcome and wording follow when there is no usable kind. The first tests go through
 * DetectArchiveKind and see only the kind; the later ones call ProbeArchive and pass its result to
 * WhyNoUnpacker, so the two are tested as a pair. FailingFiles stands in for the plain memory file
 * system where an open, read or close has to fail with a chosen error.
 */
#include "archive/archive_kind.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "platform/testing/test_env.h"

namespace tarnway {
namespace {

TEST(DetectArchiveKindTest, KindComesFromTheFirstFiveBytes) {
  using std::string;
  // Explicit lengths keep the zero bytes that would otherwise end a C string early. The cases with
  // two marks settle the order of the tests: "PK-lh" fits zip and LHA and must be zip, while 60 EA
  // 2D 6C 68 has an ARJ size of 45 + 108 * 256 = 27693, above 2600, and so must go on to LHA.
  const struct {
    const char* what;
    string bytes;
    ArchiveKind kind;
  } kCases[] = {
      {"zip", string("PK\x03\x04\x0a", 5), ArchiveKind::kZip},
      {"zip mark beats LHA", string("PK-lh5-"), ArchiveKind::kZip},
      {"ARJ, sizes 44 and 30", string("\x60\xea\x2c\x00\x1e", 5), ArchiveKind::kArj},
      {"ARJ as Debian's arj writes it", string("\x60\xea\x29\x00\x22", 5), ArchiveKind::kArj},
      {"ARJ, header size 1", string("\x60\xea\x01\x00\x00", 5), ArchiveKind::kArj},
      {"ARJ, header size 2600", string("\x60\xea\x28\x0a\x00", 5), ArchiveKind::kArj},
      {"ARJ mark, header size 0", string("\x60\xea\x00\x00\x1e", 5), ArchiveKind::kUnknown},
      {"ARJ mark, header size 2601", string("\x60\xea\x29\x0a\x1e", 5), ArchiveKind::kUnknown},
      {"LHA", string("\x25\x9c-lh5-", 7), ArchiveKind::kLha},
      {"LHA behind an ARJ mark", string("\x60\xea-lh0-", 7), ArchiveKind::kLha},
      {"ARC", string("\x1a\x08TEST", 6), ArchiveKind::kArc},
      {"text", string("Hello, world"), ArchiveKind::kUnknown},
      {"four bytes of zip", string("PK\x03\x04", 4), ArchiveKind::kUnknown},
      {"empty", string(), ArchiveKind::kUnknown},
  };
  for (const auto& c : kCases) {
    // A new environment for each case keeps the IN.DAT of one case out of the next.
    TestEnv t;
    t.fs.WriteFile("IN.DAT", c.bytes);
    EXPECT_EQ(DetectArchiveKind(t.env, "IN.DAT"), c.kind) << c.what;
  }
}

TEST(DetectArchiveKindTest, NameDoesNotCount) {
  TestEnv t;
  t.fs.AddDirectory("pk/");
  // The name says ARJ and the directory says pk, but only the content may decide, so zip is
  // expected.
  t.fs.WriteFile("pk/MAIL.ARJ", "PK\x03\x04rest");
  EXPECT_EQ(DetectArchiveKind(t.env, "pk/MAIL.ARJ"), ArchiveKind::kZip);
}

TEST(DetectArchiveKindTest, AReadOnlyArchiveIsRecognised) {
  TestEnv t;
  t.fs.WriteFile("RO.QWK", "PK\x03\x04rest");
  // Guards the read-only open mode: asking for write access as well would make recognition depend
  // on the file's permissions.
  t.fs.SetReadOnly("RO.QWK");
  EXPECT_EQ(DetectArchiveKind(t.env, "RO.QWK"), ArchiveKind::kZip);
}

TEST(ProbeArchiveTest, SaysWhyAnArchiveHasNoKind) {
  using Outcome = ArchiveProbe::Outcome;
  TestEnv t;
  t.fs.AddDirectory("down/");
  // The special entry makes Open answer access denied, so this case reaches the FileExists check
  // that separates kNotAFile from kUnreadable.
  t.fs.AddSpecialEntry("down/LINK.QWK");
  t.fs.WriteFile("down/SHORT.QWK", "PK\x03\x04");
  t.fs.WriteFile("down/TEXT.QWK", "Hello, world");
  // An ARC archive is read and recognised, so its outcome is kRead although it has no unpacker;
  // the kind alone selects its wording.
  t.fs.WriteFile("down/OLD.ARC", "\x1a\x08TEST");
  const struct {
    const char* name;
    Outcome outcome;
    ArchiveKind kind;
    const char* why;
  } kCases[] = {
      {"down/MISSING.QWK", Outcome::kMissing, ArchiveKind::kUnknown, "the archive does not exist"},
      {"nodir/DEMO.QWK", Outcome::kMissing, ArchiveKind::kUnknown, "the archive does not exist"},
      {"down/LINK.QWK", Outcome::kNotAFile, ArchiveKind::kUnknown,
       "the archive is not a regular file (a directory, link or device)"},
      {"down/SHORT.QWK", Outcome::kTooShort, ArchiveKind::kUnknown,
       "the archive is of no known kind (shorter than 5 bytes)"},
      {"down/TEXT.QWK", Outcome::kRead, ArchiveKind::kUnknown,
       "the archive is of no known kind (not zip, ARJ or LHA)"},
      {"down/OLD.ARC", Outcome::kRead, ArchiveKind::kArc,
       "the archive is an ARC archive, which no unpacker takes"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const ArchiveProbe probe = ProbeArchive(t.env, c.name);
    EXPECT_EQ(probe.outcome, c.outcome);
    EXPECT_EQ(probe.kind, c.kind);
    EXPECT_EQ(WhyNoUnpacker(probe), c.why);
  }
}

// A memory file system whose open, read or close calls fail with `error`.
class FailingFiles : public MemoryFileSystem {
 public:
  // Selects the one call that fails; the other calls go through to the memory file system, so a
  // case tests a single error path.
  enum class Call { kOpen, kRead, kClose };
  FailingFiles(Call call, Status error) : call_(call), error_(error) {}

  Status Open(const std::string& name, OpenMode mode, std::unique_ptr<File>* file) override {
    if (call_ == Call::kOpen) return error_;
    std::unique_ptr<File> real;
    // The real open still runs for the read and close cases, so a missing file gives its own
    // status and not the chosen error.
    if (const Status status = MemoryFileSystem::Open(name, mode, &real); status != kOk) {
      return status;
    }
    *file = std::make_unique<FailingFile>(std::move(real), call_, error_);
    return kOk;
  }

 private:
  // Wraps an open file and owns it. It forwards each call except the one chosen to fail.
  class FailingFile : public File {
   public:
    FailingFile(std::unique_ptr<File> real, Call call, Status error)
        : real_(std::move(real)), call_(call), error_(error) {}
    Status Read(void* buf, std::size_t n, std::size_t* got) override {
      if (call_ == Call::kRead) return error_;
      return real_->Read(buf, n, got);
    }
    Status Write(const void* buf, std::size_t n) override { return real_->Write(buf, n); }
    Status Seek(std::int64_t pos) override { return real_->Seek(pos); }
    Status Size(std::int64_t* size) override { return real_->Size(size); }
    Status Truncate() override { return real_->Truncate(); }
    Status Sync() override { return real_->Sync(); }
    Status Close() override {
      // The real file is closed even when a failure is to be reported, so the wrapped file does
      // not stay open.
      const Status status = real_->Close();
      return call_ == Call::kClose ? error_ : status;
    }

   private:
    std::unique_ptr<File> real_;
    Call call_;
    Status error_;
  };

  Call call_;
  Status error_;
};

TEST(ProbeArchiveTest, AFailedCallMakesTheArchiveUnreadableWithItsError) {
  using Call = FailingFiles::Call;
  const struct {
    Call call;
    Status error;
    const char* why;
  } kCases[] = {
      {Call::kOpen, kTooManyOpenFiles, "the archive cannot be read: too many open files"},
      // An ordinary file that may not be read.
      {Call::kOpen, kAccessDenied, "the archive cannot be read: access denied"},
      {Call::kRead, kDiskReadError, "the archive cannot be read: disk read error"},
      {Call::kClose, kDiskReadError, "the archive cannot be read: disk read error"},
  };
  // The close case has already read five good zip bytes, yet must end with kUnknown, because a
  // failed close discards what was read. The access denied case passes through the FileExists
  // check and stays kUnreadable, since only an entry reported as not ordinary would change that.
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.why);
    FailingFiles files(c.call, c.error);
    files.WriteFile("DEMO.QWK", "PK\x03\x04rest");
    TestEnv t;
    // Takes the failing file system in place of t.fs; the rest of the environment comes from the
    // test double.
    Env env{files, t.clock, t.console, t.runner, t.environment};
    const ArchiveProbe probe = ProbeArchive(env, "DEMO.QWK");
    EXPECT_EQ(probe.outcome, ArchiveProbe::Outcome::kUnreadable);
    EXPECT_EQ(probe.kind, ArchiveKind::kUnknown);
    EXPECT_EQ(WhyNoUnpacker(probe), c.why);
  }
}

}  // namespace
}  // namespace tarnway
