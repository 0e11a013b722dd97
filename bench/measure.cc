/*
 * Times runs on a clock that setting the date does not move, and boils the times down to printable
 * figures. PairedTimes collects one subject and one floor per round; the median, lowest and
 * highest ratios all go through Ratios, while FastestRatio looks at the two lists separately.
 * Without usable values the figures are 0.
 */
#include "bench/measure.h"

#include <time.h>

#include <algorithm>
#include <cstdio>

namespace tarnway::bench {

double NowSeconds() {
  timespec now {};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Sorts its own copy, so the caller's order stays as it was; 1, 2, 3 and 10 give 2.5.
double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  if (values.size() % 2 == 1) return values[middle];
  return (values[middle - 1] + values[middle]) / 2;
}

void PairedTimes::Add(double subject_seconds, double floor_seconds) {
  subject.push_back(subject_seconds);
  floor.push_back(floor_seconds);
}

std::vector<double> PairedTimes::Ratios() const {
  std::vector<double> ratios;
  for (std::size_t i = 0; i < subject.size() && i < floor.size(); ++i) {
    // A round whose floor is zero has no ratio and is left out.
    if (floor[i] > 0) ratios.push_back(subject[i] / floor[i]);
  }
  return ratios;
}

double PairedTimes::MedianRatio() const { return Median(Ratios()); }

double PairedTimes::LowestRatio() const {
  const std::vector<double> ratios = Ratios();
  return ratios.empty() ? 0 : *std::min_element(ratios.begin(), ratios.end());
}

double PairedTimes::HighestRatio() const {
  const std::vector<double> ratios = Ratios();
  return ratios.empty() ? 0 : *std::max_element(ratios.begin(), ratios.end());
}

// The two minima may come from different rounds: subjects 3 and 2 over floors 1 and 2 give 2 / 1 =
// 2, though the paired ratios are 3 and 1.
double PairedTimes::FastestRatio() const {
  if (subject.empty() || floor.empty()) return 0;
  const double fastest_floor = *std::min_element(floor.begin(), floor.end());
  return fastest_floor > 0 ? *std::min_element(subject.begin(), subject.end()) / fastest_floor : 0;
}

std::string FormatSeconds(double seconds) {
  char text[32];
  // 0.0123 prints as "12.30 ms", 1.5 as "1.500 s".
  if (seconds < 1) {
    std::snprintf(text, sizeof text, "%.2f ms", seconds * 1e3);
  } else {
    std::snprintf(text, sizeof text, "%.3f s", seconds);
  }
  return text;
}

std::string FormatKib(long kib) {
  char text[32];
  if (kib >= 1024) {
    std::snprintf(text, sizeof text, "%.2f MiB", static_cast<double>(kib) / 1024);
  } else {
    std::snprintf(text, sizeof text, "%ld KiB", kib);
  }
  return text;
}

}  // namespace tarnway::bench
