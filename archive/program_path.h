// Finding an external program by the name a command line gives it.
#pragma once

#include <string>

#include "platform/env.h"

namespace tarnway {

// A name with a directory part ("./unzip", "/opt/bin/unzip") is used as it
// stands. A bare name is looked for in the directories of PATH (split at
// ":", each taken verbatim and joined with "/", an empty entry meaning the
// current directory), never first in the current directory: that is the
// work directory, just filled from an untrusted packet. A candidate counts
// when it is an executable regular file, reached through links or not.
// True, with the full name, when found.
bool FindProgramOnPath(Env& env, const std::string& name, std::string* full_name);

}  // namespace tarnway
