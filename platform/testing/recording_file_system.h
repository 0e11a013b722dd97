// For tests and the benchmark: a file system that passes every call on to
// another one and records what was asked of it. Per file, as its name was
// spelled when opened, the bytes each read asked for and brought and each
// write took; in order, the steps that change names or put data down on the
// disk ("remove NAME", "rename FROM TO", "replace FROM TO", "sync NAME",
// "sync directory DIR"), with "open NAME" and "close NAME" too when
// `note_opens_and_closes` is set, beside any a test notes itself.
//
// Faults: while `fail_reads` is set, reads fail with 100 (a disk read error)
// without reaching the file; the step FailStep names fails with its status,
// not taken (a close is taken, and its failure reported).
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/file_system_wrapper.h"

namespace tarnway {

class RecordingFileSystem : public FileSystemWrapper {
 public:
  struct Calls {
    std::vector<std::size_t> reads;   // bytes read, per Read call
    std::vector<std::size_t> asked;   // bytes asked for, per Read call
    std::vector<std::size_t> writes;  // bytes written, per Write call
  };

  using FileSystemWrapper::FileSystemWrapper;

  bool fail_reads = false;
  bool note_opens_and_closes = false;
  // The step that fails from now on, as steps() would name it.
  void FailStep(std::string step, Status status) {
    fail_step_ = std::move(step);
    fail_status_ = status;
  }

  // The calls made on the files opened as `name`; none when there were none.
  const Calls& calls(const std::string& name) const;
  // Every file opened, by name, with its calls.
  const std::map<std::string, Calls>& files() const { return files_; }
  void ClearCalls() { files_.clear(); }

  const std::vector<std::string>& steps() const { return steps_; }
  // The steps that name `text`.
  std::vector<std::string> StepsAbout(const std::string& text) const;
  void Note(std::string step) { steps_.push_back(std::move(step)); }

  Status Open(const std::string& name, OpenMode mode, std::unique_ptr<File>* file) override;
  Status Remove(const std::string& name) override;
  Status Rename(const std::string& from, const std::string& to) override;
  Status Replace(const std::string& from, const std::string& to) override;
  Status SyncDirectory(const std::string& dir) override;

 private:
  class RecordingFile;

  // Notes `step`; the status it fails with, kOk when it is to be taken.
  Status Step(std::string step);

  std::map<std::string, Calls> files_;
  std::vector<std::string> steps_;
  std::string fail_step_;
  Status fail_status_ = kOk;
};

}  // namespace tarnway
