/*
 * Checks that the two forwarding bases pass calls on unaltered. A fake file system and the file it
 * hands out write their calls as text to one shared log and answer with fixed numbers; a thin
 * wrapper stands in front of both, and the test makes each call once through it. Results are
 * compared on the spot and the log at the end, so the calls and the expected list must keep the
 * same order.
 */
#include "platform/file_system_wrapper.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace tarnway {
namespace {

// Logs every call with its arguments and answers each kind of call with a
// status of its own, so that a call passed on to the wrong operation, with
// other arguments or with its result dropped shows.
using CallLog = std::vector<std::string>;

// Writes to a log that belongs to the test and must outlive it. The data pointers of Read and
// Write are ignored; only the lengths are recorded.
class LoggingFile : public File {
 public:
  explicit LoggingFile(CallLog& log) : log_(log) {}
  // The count is one less than asked for, so that a request for 8 gives 7 and cannot be mistaken
  // for `n` handed back. `n` must be at least 1, or the count wraps round.
  Status Read(void*, std::size_t n, std::size_t* got) override {
    *got = n - 1;
    log_.push_back("read " + std::to_string(n));
    return Status(31);
  }
  Status Write(const void*, std::size_t n) override {
    log_.push_back("write " + std::to_string(n));
    return Status(32);
  }
  Status Seek(std::int64_t pos) override {
    log_.push_back("seek " + std::to_string(pos));
    return Status(33);
  }
  Status Size(std::int64_t* size) override {
    *size = 77;
    log_.push_back("size");
    return Status(34);
  }
  Status Truncate() override {
    log_.push_back("truncate");
    return Status(35);
  }
  Status Sync() override {
    log_.push_back("sync");
    return Status(37);
  }
  // Returns nothing, so the log line is the only sign that the call arrived.
  void StartWriteOut() override { log_.push_back("start write out"); }
  Status Close() override {
    log_.push_back("close");
    return Status(36);
  }

 private:
  CallLog& log_;
};

// Touches no disk: names are only logged, and results are fixed values. It shares its log with the
// files it opens, which puts the calls on both into one sequence.
class LoggingFileSystem : public FileSystem {
 public:
  explicit LoggingFileSystem(CallLog& log) : log_(log) {}
  // Sets `*file` in spite of the nonzero status, so that one call shows both coming back. The mode
  // is logged as its enum number: kCreate gives 2.
  Status Open(const std::string& name, OpenMode mode, std::unique_ptr<File>* file) override {
    log_.push_back("open " + name + " " + std::to_string(static_cast<int>(mode)));
    *file = std::make_unique<LoggingFile>(log_);
    return Status(21);
  }
  Status Find(const std::string& pattern, std::vector<std::string>* names) override {
    log_.push_back("find " + pattern);
    *names = {"FOUND.DAT"};
    return Status(20);
  }
  Status Remove(const std::string& name) override {
    log_.push_back("remove " + name);
    return Status(22);
  }
  Status Rename(const std::string& from, const std::string& to) override {
    log_.push_back("rename " + from + " " + to);
    return Status(23);
  }
  Status Replace(const std::string& from, const std::string& to) override {
    log_.push_back("replace " + from + " " + to);
    return Status(24);
  }
  Status SyncDirectory(const std::string& dir) override {
    log_.push_back("sync directory " + dir);
    return Status(29);
  }
  Status GetStamp(const std::string& name, std::uint32_t* stamp) override {
    *stamp = 0x1234;
    log_.push_back("get stamp " + name);
    return Status(25);
  }
  Status SetStamp(const std::string& name, std::uint32_t stamp) override {
    log_.push_back("set stamp " + name + " " + std::to_string(stamp));
    return Status(26);
  }
  Status CheckProgram(const std::string& path) override {
    log_.push_back("check " + path);
    return Status(27);
  }
  Status GetDirectoryId(const std::string& dir, DirectoryId* id) override {
    id->inode = 99;
    log_.push_back("directory id " + dir);
    return Status(28);
  }
  Status RemoveSymlinks(const std::string& dir) override {
    log_.push_back("remove links " + dir);
    return Status(30);
  }
  Status MakeDirectory(const std::string& dir) override {
    log_.push_back("make directory " + dir);
    return Status(29);
  }
  Status RemoveDirectory(const std::string& dir) override {
    log_.push_back("remove directory " + dir);
    return Status(39);
  }
  Status ListDirectory(const std::string& dir, std::vector<DirectoryEntry>* entries) override {
    // Appends rather than replaces, so the test's check for exactly one entry relies on a vector
    // that starts empty. `true` sets `ordinary`; `directory` stays false.
    entries->push_back({"ENTRY", true});
    log_.push_back("list " + dir);
    return Status(37);
  }
  Status TryLock(const std::string& name, std::unique_ptr<FileLock>* lock) override {
    *lock = std::make_unique<FileLock>();
    log_.push_back("lock " + name);
    return Status(38);
  }

 private:
  CallLog& log_;
};

// Wraps the files it opens, overriding nothing.
class PassingFileSystem : public FileSystemWrapper {
 public:
  using FileSystemWrapper::FileSystemWrapper;
  // Without this override the test would get the LoggingFile itself, and FileWrapper would never
  // run. The wrapping does not depend on the status, because LoggingFileSystem sets `inner` along
  // with its 21.
  Status Open(const std::string& name, OpenMode mode, std::unique_ptr<File>* file) override {
    std::unique_ptr<File> inner;
    const Status status = target().Open(name, mode, &inner);
    *file = std::make_unique<FileWrapper>(std::move(inner));
    return status;
  }
};

TEST(FileSystemWrapperTest, EveryCallReachesTheTargetAndItsResultComesBack) {
  // Declared first so that it is destroyed last: the logging file system and the file keep
  // references to it.
  CallLog log;
  LoggingFileSystem logging(log);
  PassingFileSystem fs(logging);

  std::unique_ptr<File> file;
  EXPECT_EQ(fs.Open("A.DAT", OpenMode::kCreate, &file), Status(21));
  ASSERT_NE(file, nullptr);
  std::vector<std::string> names;
  EXPECT_EQ(fs.Find("*.DAT", &names), Status(20));
  EXPECT_EQ(names, std::vector<std::string>{"FOUND.DAT"});
  EXPECT_EQ(fs.Remove("B.DAT"), Status(22));
  // Two different names, so that swapping `from` and `to` would show in the log.
  EXPECT_EQ(fs.Rename("C.DAT", "D.DAT"), Status(23));
  EXPECT_EQ(fs.Replace("E.DAT", "F.DAT"), Status(24));
  EXPECT_EQ(fs.SyncDirectory("/pk/"), Status(29));
  std::uint32_t stamp = 0;
  EXPECT_EQ(fs.GetStamp("G.DAT", &stamp), Status(25));
  EXPECT_EQ(stamp, 0x1234u);
  EXPECT_EQ(fs.SetStamp("H.DAT", 7), Status(26));
  EXPECT_EQ(fs.CheckProgram("/bin/unzip"), Status(27));
  DirectoryId id;
  EXPECT_EQ(fs.GetDirectoryId("/work/", &id), Status(28));
  EXPECT_EQ(id.inode, 99u);
  EXPECT_EQ(fs.RemoveSymlinks("/work/"), Status(30));
  EXPECT_EQ(fs.MakeDirectory("/work/new/"), Status(29));
  EXPECT_EQ(fs.RemoveDirectory("/work/new/"), Status(39));
  std::vector<DirectoryEntry> entries;
  EXPECT_EQ(fs.ListDirectory("/work/", &entries), Status(37));
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].name, "ENTRY");
  std::unique_ptr<FileLock> lock;
  EXPECT_EQ(fs.TryLock("/down/DEMO.LCK", &lock), Status(38));
  EXPECT_NE(lock, nullptr);

  char buf[8];
  std::size_t got = 0;
  EXPECT_EQ(file->Read(buf, sizeof buf, &got), Status(31));
  EXPECT_EQ(got, 7u);
  EXPECT_EQ(file->Write(buf, 3), Status(32));
  EXPECT_EQ(file->Seek(128), Status(33));
  std::int64_t size = 0;
  EXPECT_EQ(file->Size(&size), Status(34));
  EXPECT_EQ(size, 77);
  EXPECT_EQ(file->Truncate(), Status(35));
  EXPECT_EQ(file->Sync(), Status(37));
  file->StartWriteOut();
  EXPECT_EQ(file->Close(), Status(36));

  // Comparing the whole list also catches a call that arrives twice, which the checks above would
  // miss: a Seek passed on two times would still return 33.
  EXPECT_EQ(log, (CallLog{
                             "open A.DAT 2", "find *.DAT", "remove B.DAT", "rename C.DAT D.DAT",
                             "replace E.DAT F.DAT", "sync directory /pk/", "get stamp G.DAT",
                             "set stamp H.DAT 7",
                             "check /bin/unzip", "directory id /work/", "remove links /work/",
                             "make directory /work/new/", "remove directory /work/new/",
                             "list /work/", "lock /down/DEMO.LCK",
                             "read 8", "write 3", "seek 128", "size", "truncate", "sync", "start write out",
                             "close"}));
}

}  // namespace
}  // namespace tarnway
