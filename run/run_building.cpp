#include "run/run_building.h"

#include <algorithm>

#include "util/decimal.h"

namespace stimloom {

// Nearly every log is in time order already: then there is nothing to sort.
void sortByOnset(std::vector<RunEvent>& events) {
  const auto byTime = [](const RunEvent& a, const RunEvent& b) { return a.time < b.time; };
  if (std::is_sorted(events.begin(), events.end(), byTime)) return;
  std::stable_sort(events.begin(), events.end(), [](const RunEvent& a, const RunEvent& b) { return a.time < b.time; });
}

// A duration below zero becomes 0, said with the line it comes from.
void keepDurationAtLeastZero(RunEvent& event, const std::string& source, std::vector<std::string>& warnings) {
  if (!(event.durationTo < event.durationFrom)) return;
  std::string where = source;
  if (event.line > 0) where += ":" + std::to_string(event.line);
  warnings.push_back(where + ": a negative duration (" +
                     exactDifferenceText(event.durationTo, event.durationFrom, kTenthsPerSecondPlaces) +
                     " s) becomes 0");
  event.durationFrom = 0;
  event.durationTo = 0;
}

}  // namespace stimloom
