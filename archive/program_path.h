// Finding an external program by the name a command line gives it.
#pragma once

#include <string>

#include "platform/env.h"
#include "platform/status.h"

namespace tarnway {

// A name with a directory part ("./unzip", "/opt/bin/unzip") is used as it
// stands. A bare name is looked for in the directories of PATH (split at
// ":", joined with "/"), never in the current directory: that is the work
// directory, just filled from an untrusted packet. For the same reason PATH
// entries that are empty or relative ("", ".", "bin") are skipped.
//
// 0, with the full name, for the first executable regular file (reached
// through links or not). 5, with the full name, when the only candidates
// found lack execute permission (a shell says "Permission denied" then; the
// first such candidate is named). 2 when there is no candidate at all.
Status FindProgramOnPath(Env& env, const std::string& name, std::string* full_name);

}  // namespace tarnway
