/*
 * Keeps one process-wide table of how many inputs got to each named point, and turns it into a
 * pass or fail at the end. CountInput has to run before an input's Reached calls, because the
 * running input number tells a repeat from a first arrival. Options and marks fill the same table,
 * in either order.
 */
#include "fuzz/reach.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

namespace tarnway::fuzz {
namespace {

struct Point {
  long count = 0;
  long last_input = -1;  // the input that last counted here
  double wanted = -1;    // the share asked for; negative: none
};

struct Counts {
  long inputs = 0;
  std::map<std::string, Point, std::less<>> points;
};

Counts& TheCounts() {
  static Counts counts;
  return counts;
}

}  // namespace

void CountInput() { ++TheCounts().inputs; }

void Reached(std::string_view point) {
  Counts& counts = TheCounts();
  auto it = counts.points.find(point);
  if (it == counts.points.end()) it = counts.points.emplace(std::string(point), Point{}).first;
  // A point passed 50 times during input 7 adds one: the second call finds last_input already 7.
  if (it->second.last_input == counts.inputs) return;
  it->second.last_input = counts.inputs;
  ++it->second.count;
}

bool ParseReachOption(std::string_view arg) {
  constexpr std::string_view kOption = "--reach=";
  if (!arg.starts_with(kOption)) return false;
  arg.remove_prefix(kOption.size());
  // The last colon splits, so "a:b:0.5" asks for 0.5 of point "a:b".
  const std::size_t colon = arg.rfind(':');
  const std::string share(arg.substr(colon == std::string_view::npos ? arg.size() : colon + 1));
  char* end = nullptr;
  const double wanted = std::strtod(share.c_str(), &end);
  // The negated range test also turns away NaN, for which both comparisons are false.
  if (colon == std::string_view::npos || colon == 0 || share.empty() || *end != '\0' ||
      !(wanted >= 0 && wanted <= 1)) {
    std::fprintf(stderr, "bad option --reach=%.*s (POINT:SHARE, SHARE from 0 to 1)\n",
                 static_cast<int>(arg.size()), arg.data());
    std::exit(2);
  }
  // This creates the point if need be, so one never reached is still reported, and fails any share
  // above 0.
  TheCounts().points[std::string(arg.substr(0, colon))].wanted = wanted;
  return true;
}

bool ReportReach() {
  const Counts& counts = TheCounts();
  bool ok = true;
  for (const auto& [name, point] : counts.points) {
    const double share = counts.inputs == 0 ? 0 : double(point.count) / double(counts.inputs);
    // Unrounded shares are compared: 399 of 1000 against 0.4 fails, though both print as 40%.
    const bool short_of = point.wanted >= 0 && share < point.wanted;
    std::fprintf(stderr, "reach %-12s %ld of %ld inputs (%.0f%%)", name.c_str(), point.count,
                 counts.inputs, 100 * share);
    if (point.wanted >= 0) {
      std::fprintf(stderr, ", at least %.0f%% wanted%s", 100 * point.wanted,
                   short_of ? ": TOO FEW" : "");
    }
    std::fprintf(stderr, "\n");
    ok = ok && !short_of;
  }
  return ok;
}

}  // namespace tarnway::fuzz
