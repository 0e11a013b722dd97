// The small stored base that the import and repack fuzzers start from: two
// conferences, a message to the user and one from the user, after a repack
// notice block, with the settings and packet values that go with it.
#pragma once

#include <string>

#include "common/packet_info.h"
#include "config/bbs_settings.h"
#include "platform/testing/test_env.h"

namespace tarnway::fuzz {

// Writes the base into `dir` of the environment's file system.
void WriteSmallBase(TestEnv& t, const std::string& dir);

PacketInfo FuzzPacketInfo();

// Default settings with `rules` as the conference rules; messages are
// stamped with the current date.
BbsSettings FuzzSettings(TestEnv& t, const std::string& rules);

}  // namespace tarnway::fuzz
