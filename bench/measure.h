// Wall-clock timing and the statistics the benchmark reports: medians, and
// ratios taken pair by pair between a subject and its floor measured in the
// same round.
#pragma once

#include <string>
#include <vector>

namespace tarnway::bench {

// Seconds on the monotonic clock.
double NowSeconds();

// The median of the values (the mean of the two middle ones for an even
// count); 0 for none.
double Median(std::vector<double> values);

// The seconds of one subject and of its floor, one pair per round.
struct PairedTimes {
  std::vector<double> subject;
  std::vector<double> floor;

  void Add(double subject_seconds, double floor_seconds);
  // The median, the smallest and the largest of subject / floor over the pairs.
  double MedianRatio() const;
  double LowestRatio() const;
  double HighestRatio() const;
  // The fastest subject over the fastest floor: delays that fall on single
  // runs (the host's own work) only lengthen them, so this is the figure
  // without them.
  double FastestRatio() const;

 private:
  std::vector<double> Ratios() const;
};

// "12.3 ms", "1.234 s".
std::string FormatSeconds(double seconds);
// "3.2 MiB", "812 KiB".
std::string FormatKib(long kib);

}  // namespace tarnway::bench
