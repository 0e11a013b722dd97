// The run driver: one pass over one archive, from reading the configuration
// to disposing of the packet.
#pragma once

#include <string>

#include "platform/env.h"
#include "platform/status.h"

namespace tarnway {

// Unpacks a reply packet or a stored database archive; imports a new QWK
// packet into the database kept for its BBS. Returns the status the process
// ends with: 0 on success and on every orderly stop.
Status ProcessArchive(Env& env, const std::string& archive, const std::string& work_dir);

}  // namespace tarnway
