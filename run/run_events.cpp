#include "run/run_events.h"

#include <algorithm>
#include <cmath>

#include "run/run_building.h"
#include "util/decimal.h"
#include "util/readable_number.h"

namespace stimloom {
namespace {

// Milliseconds are tenths shifted by one.
constexpr int kTenthsPerMillisecondPlaces = 1;

// How far a pulse interval may stray from the median before it is named.
constexpr double kIntervalTolerance = 0.10;
// The most median intervals a gap of missed pulses is counted in; a longer
// one is only named as a stray interval.
constexpr double kLongestGap = 1e6;
// Pulse intervals named one by one before the rest are only counted.
constexpr std::size_t kIntervalsNamed = 5;

std::string milliseconds(double tenths) { return exactQuotientText(tenths, kTenthsPerMillisecondPlaces); }

// Which of two pulses closer than half a median interval is the extra one:
// the one whose leaving out brings the intervals around it nearer the median.
// `kept` holds the pulses kept so far, the earlier of the two last.
bool laterIsExtra(const std::vector<double>& pulses, const std::vector<std::size_t>& kept, std::size_t later,
                  double median) {
  const std::size_t earlier = kept.back();
  const auto off = [&](double from, double to) { return std::fabs(to - from - median); };
  double withoutLater = 0, withoutEarlier = 0;
  if (kept.size() >= 2) {
    const double before = pulses[kept[kept.size() - 2]];
    withoutLater += off(before, pulses[earlier]);
    withoutEarlier += off(before, pulses[later]);
  }
  if (later + 1 < pulses.size()) {
    withoutLater += off(pulses[earlier], pulses[later + 1]);
    withoutEarlier += off(pulses[later], pulses[later + 1]);
  }
  return withoutLater <= withoutEarlier;
}

// Extra pulses first, then the intervals between the pulses kept: whole
// multiples of the median are missed pulses, anything else more than 10% off
// is a stray interval.
void findPulseFaults(const std::vector<double>& pulses, PulseCheck& check) {
  const double median = *check.medianInterval;
  if (!(median > 0)) return;
  std::vector<std::size_t> kept = {0};
  for (std::size_t i = 1; i < pulses.size(); ++i) {
    if (pulses[i] - pulses[kept.back()] >= median / 2) {
      kept.push_back(i);
    } else if (laterIsExtra(pulses, kept, i, median)) {
      check.extra.push_back({pulses[i], pulses[kept.back()]});
    } else {
      check.extra.push_back({pulses[kept.back()], pulses[i]});
      kept.back() = i;
    }
  }
  for (std::size_t k = 1; k < kept.size(); ++k) {
    const double interval = pulses[kept[k]] - pulses[kept[k - 1]];
    const double volumes = std::round(interval / median);
    if (volumes >= 2 && volumes <= kLongestGap &&
        std::fabs(interval - volumes * median) <= kIntervalTolerance * volumes * median) {
      check.missed.push_back({pulses[kept[k - 1]], pulses[kept[k]], static_cast<std::size_t>(volumes) - 1});
    } else if (std::fabs(interval - median) > kIntervalTolerance * median) {
      check.strays.push_back({kept[k], interval});
    }
  }
}

}  // namespace

std::optional<PulseCheck> checkPulses(const std::vector<double>& pulses) {
  if (pulses.empty()) return std::nullopt;
  PulseCheck check;
  check.count = pulses.size();
  check.first = pulses.front();
  check.last = pulses.back();
  if (pulses.size() < 2) return check;
  std::vector<double> intervals;
  intervals.reserve(pulses.size() - 1);
  for (std::size_t i = 1; i < pulses.size(); ++i) intervals.push_back(pulses[i] - pulses[i - 1]);
  check.smallestInterval = *std::min_element(intervals.begin(), intervals.end());
  check.largestInterval = *std::max_element(intervals.begin(), intervals.end());
  const std::size_t middle = intervals.size() / 2;
  std::nth_element(intervals.begin(), intervals.begin() + static_cast<std::ptrdiff_t>(middle), intervals.end());
  double median = intervals[middle];
  if (intervals.size() % 2 == 0) {
    const double below = *std::max_element(intervals.begin(), intervals.begin() + static_cast<std::ptrdiff_t>(middle));
    median = below + (median - below) / 2;
  }
  check.medianInterval = median;
  findPulseFaults(pulses, check);
  return check;
}

const EventColumn* RunEvents::column(std::string_view name) const {
  for (const EventColumn& column : columns) {
    if (column.name == name) return &column;
  }
  return nullptr;
}

void RunEvents::appendOnsetText(std::string& out, const RunEvent& event) const {
  appendExactDifference(out, event.time, zero, kTenthsPerSecondPlaces);
}

void RunEvents::appendDurationText(std::string& out, const RunEvent& event) const {
  appendExactDifference(out, event.durationTo, event.durationFrom, kTenthsPerSecondPlaces);
}

std::string RunEvents::onsetText(const RunEvent& event) const {
  std::string text;
  appendOnsetText(text, event);
  return text;
}

std::string RunEvents::durationText(const RunEvent& event) const {
  std::string text;
  appendDurationText(text, event);
  return text;
}

namespace {

// The nearest double to the exact text of a - b in seconds. Times that are
// whole tenths below 2^52 differ by an exact whole number, and one division,
// correctly rounded, gives the nearest double to the quotient, as reading
// the text does; other times are read back from their text.
double secondsBetween(double a, double b) {
  constexpr double kWholeLimit = 4503599627370496.0;  // 2^52
  if (std::floor(a) == a && std::floor(b) == b && std::fabs(a) < kWholeLimit && std::fabs(b) < kWholeLimit) {
    return (a - b) / 10000.0;
  }
  return decimalTextValue(exactDifferenceText(a, b, kTenthsPerSecondPlaces));
}

}  // namespace

double RunEvents::onsetSeconds(const RunEvent& event) const { return secondsBetween(event.time, zero); }

double RunEvents::durationSeconds(const RunEvent& event) const {
  return secondsBetween(event.durationTo, event.durationFrom);
}

std::vector<std::size_t> RunEvents::eventsPerCondition() const {
  std::vector<std::size_t> counts(conditions.size(), 0);
  for (const RunEvent& event : events) ++counts[event.condition];
  return counts;
}

std::optional<std::int64_t> pulsesFromZero(const RunEvents& run, std::int32_t dummyVolumes) {
  if (run.pulses.empty()) return std::nullopt;
  return static_cast<std::int64_t>(run.pulses.size()) - std::max<std::int64_t>(dummyVolumes, 0);
}

std::string pulseSummary(const RunEvents& run) {
  if (!run.pulseCheck) return "no scanner pulse";
  const PulseCheck& check = *run.pulseCheck;
  std::string text = std::to_string(check.count) + (check.count == 1 ? " pulse at " : " pulses from ") +
                     milliseconds(check.first) + " ms";
  if (check.count > 1) text += " to " + milliseconds(check.last) + " ms";
  if (check.medianInterval) {
    text += ", intervals: median " + milliseconds(*check.medianInterval) + " ms, smallest " +
            milliseconds(*check.smallestInterval) + " ms, largest " + milliseconds(*check.largestInterval) + " ms";
  }
  return text;
}

std::size_t PulseCheck::missing() const {
  std::size_t total = 0;
  for (const MissedPulses& gap : missed) total += gap.count;
  return total;
}

std::vector<std::string> pulseWarnings(const RunEvents& run, const std::string& source) {
  std::vector<std::string> warnings;
  if (!run.pulseCheck || !run.pulseCheck->medianInterval) return warnings;
  const PulseCheck& check = *run.pulseCheck;
  const double median = *check.medianInterval;
  const auto seconds = [&run](double tenths) { return readableSeconds((tenths - run.zero) / 10000) + " s"; };
  // Each fault at its time, in time order, the first few named: only those are written out.
  enum class Fault { kMissed, kExtra, kStray };
  struct Found {
    double time;
    Fault kind;
    std::size_t index;  // in check.missed, check.extra or check.strays
  };
  std::vector<Found> faults;
  faults.reserve(check.missed.size() + check.extra.size() + check.strays.size());
  for (std::size_t i = 0; i < check.missed.size(); ++i) faults.push_back({check.missed[i].before, Fault::kMissed, i});
  for (std::size_t i = 0; i < check.extra.size(); ++i) faults.push_back({check.extra[i].time, Fault::kExtra, i});
  for (std::size_t i = 0; i < check.strays.size(); ++i) {
    faults.push_back({run.pulses[check.strays[i].pulse], Fault::kStray, i});
  }
  std::stable_sort(faults.begin(), faults.end(), [](const Found& a, const Found& b) { return a.time < b.time; });
  const auto said = [&](const Found& fault) -> std::string {
    if (fault.kind == Fault::kMissed) {
      const MissedPulses& gap = check.missed[fault.index];
      return std::to_string(gap.count) + (gap.count == 1 ? " pulse" : " pulses") + " missing between " +
             seconds(gap.before) + " and " + seconds(gap.after) + " (" + milliseconds(gap.after - gap.before) +
             " ms apart, where the median interval is " + milliseconds(median) + " ms)";
    }
    if (fault.kind == Fault::kExtra) {
      const ExtraPulse& extra = check.extra[fault.index];
      return "an extra pulse at " + seconds(extra.time) + ", " + milliseconds(std::fabs(extra.time - extra.neighbour)) +
             " ms from the one at " + seconds(extra.neighbour) + ", where the median interval is " +
             milliseconds(median) + " ms";
    }
    const StrayInterval& stray = check.strays[fault.index];
    const bool longer = stray.interval > median;
    const long percent = std::lround(100 * std::fabs(stray.interval - median) / median);
    return "pulse " + std::to_string(stray.pulse + 1) + " at " + milliseconds(fault.time) + " ms comes " +
           milliseconds(stray.interval) + " ms after the one before, " + std::to_string(percent) +
           (longer ? "% more" : "% less") + " than the median interval of " + milliseconds(median) +
           (longer ? " ms: a missed trigger?" : " ms: a doubled trigger?");
  };
  for (std::size_t i = 0; i < faults.size() && i < kIntervalsNamed; ++i) {
    warnings.push_back(source + ": " + said(faults[i]));
  }
  if (faults.size() > kIntervalsNamed) {
    warnings.push_back(source + ": and " + std::to_string(faults.size() - kIntervalsNamed) +
                       " more pulse intervals differ from the median by more than 10%");
  }
  const double scanEnd = run.pulses.back() + median;
  const auto late = std::count_if(run.events.begin(), run.events.end(),
                                  [scanEnd](const RunEvent& event) { return event.time > scanEnd; });
  if (late > 0) {
    warnings.push_back(source + ": " + std::to_string(late) + " event(s) begin after the last volume ends at " +
                       milliseconds(scanEnd) + " ms (the last pulse and one median interval)");
  }
  return warnings;
}

}  // namespace stimloom
