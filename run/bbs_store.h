// What a run keeps beside the packets of one BBS: the lock that lets one run
// of the BBS at a time change its files, the run's own directory, the stored
// base BBSID + DatabaseExt, and the packet's mark.
//
// Everything a run writes beside the packets on its way lies in its own
// directory BBSID.PID.$RN (PID: the process number): the new database
// archive before it takes the stored name, the marked copy of a packet
// before it takes the packet's, and the temporary files the archivers write
// beside an archive they change. zip replaces an archive by removing it and
// renaming its temporary file to the name; done on a copy in the run's
// directory, a kill at any instant leaves the stored base and the packet
// whole. The directory goes at the end of the run, and once the lock is
// held every such directory of the BBS is an interrupted run's, which goes
// too.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "config/arc_config.h"
#include "platform/env.h"
#include "platform/status.h"

namespace tarnway {

class ImportWorkDirectory;

// The extension of a BBS's lock file, beside its settings file.
inline constexpr const char* kLockExtension = ".LCK";
// The extension of a run's own directory beside the packets.
inline constexpr const char* kRunDirectoryExtension = ".$RN";

class BbsStore {
 public:
  // `config_file` is where `config` was read from ("" for the built-in
  // values), which the words of an archiver's failure name.
  BbsStore(Env& env, const ArcConfig& config, std::string config_file, std::string packet_dir,
           std::string bbs_id);
  BbsStore(const BbsStore&) = delete;
  BbsStore& operator=(const BbsStore&) = delete;

  const std::string& database_archive() const { return database_archive_; }

  // Takes the lock of BBSID.LCK, trying for up to `wait`; `waiting` is
  // called once when another run holds it, and its failure is the result.
  // Then removes what interrupted runs of the BBS left beside the packets.
  // 33 when the wait ran out; `*cause` then says so, and for a failure of
  // the lock file names it. Nothing is reported: `*cause`, when set, is the
  // words of a failure here and below.
  Status Lock(std::chrono::milliseconds wait, const std::function<Status()>& waiting,
              std::string* cause);

  // Packs `work_dir` into a new database archive in the run's directory,
  // checks it and renames it over the stored one in one step, the new
  // archive on the disk first. The old archive stays whole until then, and
  // when anything fails. `work`, when given, is the import's work directory,
  // whose run file gives way to its stand-in while the packer runs.
  Status StoreBase(const std::string& work_dir, ImportWorkDirectory* work, std::string* cause);

  // Adds the dummy file to a copy of `packet` in the run's directory (the
  // dummy is made in `work_dir` for the packer and erased after), checks
  // the copy and renames it over the packet, which stays whole until then.
  Status MarkPacket(const std::string& packet, const std::string& work_dir,
                    const std::string& dummy_file, std::string* cause);

  // Made on first use: the run's own directory, ending in "/".
  Status RunDirectory(std::string* dir);
  // Removes the run's own directory with what it holds; the next run of
  // the BBS removes what cannot go now.
  void Finish();

 private:
  void RemoveLeftovers();
  // A newly packed archive is a whole zip archive, or an ARJ or LHA one.
  bool IsWhole(const std::string& archive);

  Env& env_;
  const ArcConfig& config_;
  const std::string config_file_;
  const std::string packet_dir_;
  const std::string bbs_id_;
  const std::string database_archive_;
  std::unique_ptr<FileLock> lock_;
  std::string run_dir_;  // empty until made
};

}  // namespace tarnway
