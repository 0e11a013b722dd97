// How far a target's inputs get into the code under test. A harness counts
// each input and marks the points of the code an input got to; the replay
// program, or a libFuzzer run given "--reach=POINT:SHARE", says at its end
// how many inputs got to each point and fails when fewer than SHARE (0 to 1)
// of them got to POINT. A target whose inputs all stop early (its harness
// outgrown by the code, its stand-ins no longer taken) then fails instead of
// passing while it tests nothing.
#pragma once

#include <string_view>

namespace tarnway::fuzz {

// One more input of the target.
void CountInput();
// The input under way got to `point`; counted once an input.
void Reached(std::string_view point);

// Takes an option "--reach=POINT:SHARE"; false for any other argument.
bool ParseReachOption(std::string_view arg);
// Writes the counts of every point to standard error; false when a point
// asked for got fewer than its share of the inputs.
bool ReportReach();

}  // namespace tarnway::fuzz
