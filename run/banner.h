// The start-up banner, written before any other console output of a run.
#pragma once

#include "platform/console.h"
#include "platform/status.h"

namespace tarnway {

// Writes the banner's 22 lines; the status of the write.
Status WriteBanner(Console& console);

}  // namespace tarnway
