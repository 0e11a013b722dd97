// The words of a failure on standard error. Every line that says a step of
// the run failed is made here, so that each says the same things in the same
// order: what was being done, why it failed, in words a user can act on
// (the file, the program, "disk full"), never an internal number, and what
// follows for the user when the run goes on.
#pragma once

#include <string>
#include <string_view>

#include "platform/status.h"

namespace tarnway {

// "tarnway: WHAT failed: WHY", and "; THEN" when `then` is given.
std::string FailureLine(std::string_view what, std::string_view why, std::string_view then = {});

// The same, with the words of `status` as the cause.
std::string FailureLine(std::string_view what, Status status, std::string_view then = {});

}  // namespace tarnway
