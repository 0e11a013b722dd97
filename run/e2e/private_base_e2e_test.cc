// The stored files of a BBS stay as private as their user made them: the
// database archive and the settings file keep their permission bits (and,
// run as root, their owner and group) through an import and a repack, and a
// new BBS's files are created with the umask. Whole runs with the real
// archivers.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "run/e2e/fixtures.h"
#include "run/e2e/sandbox.h"

namespace tarnway::e2e {
namespace {

struct Access {
  mode_t bits = 0;
  uid_t owner = 0;
  gid_t group = 0;
  bool operator==(const Access&) const = default;
};

Access AccessOf(const std::string& path) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) ADD_FAILURE() << "no " << path;
  return {static_cast<mode_t>(st.st_mode & 07777), st.st_uid, st.st_gid};
}

void PrintTo(const Access& access, std::ostream* os) {
  *os << std::oct << access.bits << std::dec << " " << access.owner << ":" << access.group;
}

// Sets the process's umask for the life of the object.
class ScopedUmask {
 public:
  explicit ScopedUmask(mode_t mask) : saved_(umask(mask)) {}
  ~ScopedUmask() { umask(saved_); }

 private:
  mode_t saved_;
};

TEST(PrivateBaseE2eTest, StoredFilesKeepTheirPermissionsThroughAnImportAndARepack) {
  const ScopedUmask mask(027);
  Sandbox box;
  const std::string archive = box.down() + "DEMO.TWY";
  const std::string settings = box.down() + "DEMO.SET";

  // A new BBS: the first run writes the settings file (the import question
  // is answered "N" at the end of input), the first import the archive; both
  // with the umask's bits.
  std::string packet = box.MakeZipPacket(DayPacket("03-05-2026", "D1"), box.down() + "DEMO.QWK");
  RunResult run = box.Run({packet, box.work()});
  ASSERT_EQ(run.exit_code, 0) << Describe(run);
  ASSERT_TRUE(Exists(settings));
  EXPECT_EQ(AccessOf(settings).bits, 0640u);
  box.WriteSettings(kBbs, QuietSettings("03-05-2026", 7));
  box.ClearWork();
  run = box.Run({packet, box.work()});
  ASSERT_EQ(run.exit_code, 0) << Describe(run);
  ASSERT_TRUE(Exists(archive));
  EXPECT_EQ(AccessOf(archive).bits, 0640u);

  // The user makes them private, and gives them to another user when the
  // test may.
  ASSERT_EQ(chmod(archive.c_str(), 0600), 0);
  ASSERT_EQ(chmod(settings.c_str(), 0600), 0);
  const bool root = geteuid() == 0;
  if (root) {
    ASSERT_EQ(chown(archive.c_str(), 4321, 8765), 0);
    ASSERT_EQ(chown(settings.c_str(), 4321, 8766), 0);
  }
  const Access private_archive = AccessOf(archive);
  const Access private_settings = AccessOf(settings);

  const struct {
    const char* what;
    const char* date;
    const char* packet_date;
    bool repack;
  } kRuns[] = {
      {"an import with no repack due", "2026-03-06 12:00:00", "03-06-2026", false},
      {"an import with the repack due", "2026-03-12 12:00:00", "03-12-2026", true},
  };
  for (const auto& r : kRuns) {
    SCOPED_TRACE(r.what);
    const std::string archive_before = ReadFile(archive);
    const std::string settings_before = ReadFile(settings);
    packet = box.MakeZipPacket(DayPacket(r.packet_date, "D"), box.down() + "DEMO.QWK");
    box.ClearWork();
    run = box.Run({packet, box.work()}, r.date);
    ASSERT_EQ(run.exit_code, 0) << Describe(run);
    EXPECT_NE(ReadFile(archive), archive_before) << "the archive was not replaced";
    EXPECT_EQ(ReadFile(settings) != settings_before, r.repack)
        << "the settings file is rewritten by a repack only";
    EXPECT_EQ(AccessOf(archive), private_archive);
    EXPECT_EQ(AccessOf(settings), private_settings);
  }
  if (!root) GTEST_SKIP() << "the owner and group were not changed (that needs root)";
}

}  // namespace
}  // namespace tarnway::e2e
