// A small tmpfs mounted on an existing directory for the object's lifetime:
// a disk that fills up. Mounting needs root; where it is refused, mounted()
// is false and error() says why, and the test skips. The mount is made in a
// mount namespace of this process's own where one can be had, so that
// nothing stays mounted on the host if the test dies; programs the test
// starts afterwards see it too.
#pragma once

#include <sched.h>
#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

namespace tarnway {

class TmpfsMount {
 public:
  // `size` as mount takes it: "64k".
  TmpfsMount(std::string dir, const std::string& size) : dir_(std::move(dir)) {
    if (unshare(CLONE_NEWNS) == 0) {
      (void)mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr);
    }
    const std::string options = "size=" + size;
    mounted_ = mount("tmpfs", dir_.c_str(), "tmpfs", 0, options.c_str()) == 0;
    if (!mounted_) error_ = std::strerror(errno);
  }
  ~TmpfsMount() {
    if (mounted_) umount2(dir_.c_str(), MNT_DETACH);
  }
  TmpfsMount(const TmpfsMount&) = delete;
  TmpfsMount& operator=(const TmpfsMount&) = delete;

  bool mounted() const { return mounted_; }
  const std::string& error() const { return error_; }

 private:
  std::string dir_;
  bool mounted_ = false;
  std::string error_;
};

}  // namespace tarnway
