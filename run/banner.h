// The start-up banner, written before any other console output of a run.
#pragma once

#include "platform/console.h"

namespace tarnway {

// Writes the banner's 22 lines. A console that cannot take them stops the run
// with a run-time error.
void WriteBanner(Console& console);

}  // namespace tarnway
