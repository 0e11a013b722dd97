// Work beside the caller on a thread of its own: the one way the tool does
// two things at once (the packet's fingerprint while the database archive is
// unpacked, the writing out of a new archive while it is read back).
#pragma once

#include <future>
#include <system_error>
#include <utility>

namespace tarnway {

// Starts `work` on a thread and returns what will hold its result; an empty
// future (valid() false) when the host has no thread to give, for the caller
// to do without.
template <typename Work>
auto StartOnThread(Work work) -> std::future<decltype(work())> {
  try {
    return std::async(std::launch::async, std::move(work));
  } catch (const std::system_error&) {
    return {};
  }
}

}  // namespace tarnway
