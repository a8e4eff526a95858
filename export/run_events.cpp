#include "export/run_events.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>
#include <unordered_map>

#include "util/decimal.h"
#include "util/readable_number.h"
#include "util/text_encoding.h"

namespace stimloom {
namespace {

// Seconds are tenths of a millisecond shifted by four places.
constexpr int kTenthsPerSecondPlaces = 4;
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

// Assigns condition places in order of first appearance.
class ConditionPlaces {
 public:
  explicit ConditionPlaces(std::vector<std::string>& names) : names_(names) {}
  std::uint32_t placeOf(const std::string& name) {
    const auto [found, added] = places_.try_emplace(name, static_cast<std::uint32_t>(names_.size()));
    if (added) names_.push_back(name);
    return found->second;
  }

 private:
  std::vector<std::string>& names_;
  std::unordered_map<std::string, std::uint32_t> places_;
};

// The condition of each event under the user's map, each distinct code (and
// outcome and event type, when the map matches those) looked up once, and
// what each row of the map won. Without a map each code is its own condition.
class MapMatches {
 public:
  static constexpr std::int64_t kLeftOut = -1;

  MapMatches(const ConditionMap* map, ConditionPlaces& places, RunEvents& run)
      : map_(map),
        places_(places),
        run_(run),
        byOutcome_(map != nullptr && map->matchesOutcomes()),
        byType_(map != nullptr && map->matchesEventTypes()) {
    if (map_ != nullptr) run_.rowUse.resize(map_->rows().size());
  }

  // The place of the condition of a log's event, or kLeftOut: its code and
  // event type as places in the run's codes and types.
  std::int64_t conditionOfEvent(std::size_t code, std::uint32_t type, const std::string& outcome) {
    if (!byOutcome_ && !byType_) {
      if (byCode_.size() <= code) byCode_.resize(code + 1);
      if (!byCode_[code]) byCode_[code] = resolve(run_.codes[code], {}, {});
      return counted(*byCode_[code], 1);
    }
    if (!byType_) type = 0;
    auto [found, added] = byValues_.try_emplace(std::make_tuple(code, type, byOutcome_ ? outcome : std::string()));
    if (added) {
      const std::string_view typeName = byType_ && type < run_.types.size() ? run_.types[type] : std::string_view();
      found->second = resolve(run_.codes[code], byOutcome_ ? outcome : std::string_view(), typeName);
    }
    return counted(found->second, 1);
  }

  // The place of the condition of a protocol's `count` intervals of one name, or kLeftOut.
  std::int64_t conditionOfName(std::string_view name, std::size_t count) {
    return counted(resolve(name, {}, {}), count);
  }

 private:
  struct Resolved {
    std::int64_t row = -1;  // the winning row, -1 for none
    std::int64_t condition = kLeftOut;
  };

  Resolved resolve(std::string_view code, std::string_view outcome, std::string_view eventType) {
    if (map_ == nullptr) return {-1, places_.placeOf(std::string(code))};
    Resolved resolved;
    const auto& rows = map_->rows();
    for (std::size_t r = 0; r < rows.size(); ++r) {
      if (!ConditionMap::matches(rows[r], code, outcome, eventType)) continue;
      run_.rowUse[r].matched = true;
      if (resolved.row < 0) resolved = {static_cast<std::int64_t>(r), places_.placeOf(rows[r].condition)};
    }
    return resolved;
  }

  std::int64_t counted(const Resolved& resolved, std::size_t count) {
    if (resolved.row >= 0) run_.rowUse[static_cast<std::size_t>(resolved.row)].wins += count;
    return resolved.condition;
  }

  const ConditionMap* map_;
  ConditionPlaces& places_;
  RunEvents& run_;
  const bool byOutcome_;
  const bool byType_;
  std::vector<std::optional<Resolved>> byCode_;
  std::map<std::tuple<std::size_t, std::uint32_t, std::string>, Resolved> byValues_;
};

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

namespace {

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

// The one line that names the rows whose duration the log does not give,
// by type: "run1.log: 12 Sound and 3 Video events have no logged duration:
// modelled as impulses (0 s); --duration-rule 1 makes each last until the
// next event". Nothing when there are none.
std::optional<std::string> durationsNotLogged(const std::vector<std::string>& types,
                                              const std::vector<std::size_t>& counts, const std::string& source) {
  std::vector<std::string> named;
  std::size_t total = 0;
  for (std::size_t type = 0; type < counts.size() && type < types.size(); ++type) {
    if (counts[type] == 0) continue;
    named.push_back(std::to_string(counts[type]) + " " + types[type]);
    total += counts[type];
  }
  if (named.empty()) return std::nullopt;
  std::string text = source + ": ";
  for (std::size_t n = 0; n < named.size(); ++n) {
    text += (n == 0 ? "" : n + 1 == named.size() ? " and " : ", ") + named[n];
  }
  return text + (total == 1 ? " event has no logged duration: modelled as an impulse (0 s); --duration-rule 1 makes "
                              "it last until the next event"
                            : " events have no logged duration: modelled as impulses (0 s); --duration-rule 1 "
                              "makes each last until the next event");
}

bool isBlank(std::string_view text) { return text.find_first_not_of(" \t") == std::string_view::npos; }

bool isAsciiLetterOrDigit(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// A property's BIDS name: its header (UTF-8) without the (num) or (str)
// suffix, in lower case, every character other than an ASCII letter or
// digit made one '_'.
std::string columnNameOf(std::string_view header) {
  if (header.ends_with("(num)") || header.ends_with("(str)")) header.remove_suffix(5);
  std::string name;
  for (const char c : header) {
    if ((static_cast<unsigned char>(c) & 0xC0) == 0x80) continue;  // the rest of a character already made '_'
    name += isAsciiLetterOrDigit(c) ? static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c) : '_';
  }
  return name.empty() ? "property" : name;
}

// The columns beyond the first five, each only when an event has a value for it.
void addColumns(RunEvents& run, const PresentationLog& log) {
  std::vector<std::string> taken = {"onset", "duration", "trial_type", "value", "event_type"};
  const auto add = [&](EventColumn column) {
    if (std::none_of(column.values.begin(), column.values.end(), [](const auto& value) { return value.has_value(); })) {
      return;
    }
    const std::string name = column.name;
    for (int suffix = 2; std::find(taken.begin(), taken.end(), column.name) != taken.end(); ++suffix) {
      column.name = name + "_" + std::to_string(suffix);
    }
    taken.push_back(column.name);
    run.columns.push_back(std::move(column));
  };
  if (log.Facts.empty()) return;
  EventColumn responseTime{"response_time", "", true, {}};
  EventColumn response{"response", "", false, {}};
  EventColumn outcome{"outcome", "", false, {}};
  for (const RunEvent& event : run.events) {
    const EventFacts& facts = log.Facts[event.source];
    responseTime.values.push_back(
        facts.responseAt ? std::optional(exactDifferenceText(*facts.responseAt, event.time, kTenthsPerSecondPlaces))
                         : std::nullopt);
    response.values.push_back(
        facts.responseAt && !isBlank(facts.response) ? std::optional(utf8FromLogText(facts.response)) : std::nullopt);
    outcome.values.push_back(event.outcome.empty() ? std::nullopt : std::optional(event.outcome));
  }
  add(std::move(responseTime));
  add(std::move(response));
  add(std::move(outcome));
  for (const PropertyColumn& property : log.Properties) {
    const std::string header = utf8FromLogText(property.header);
    EventColumn column{columnNameOf(header), header, header.ends_with("(num)"), {}};
    column.values.reserve(run.events.size());
    for (const RunEvent& event : run.events) {
      const std::string& value = property.values[event.source];
      column.values.push_back(isBlank(value) ? std::nullopt : std::optional(utf8FromLogText(value)));
    }
    add(std::move(column));
  }
}

}  // namespace

const EventColumn* RunEvents::column(std::string_view name) const {
  for (const EventColumn& column : columns) {
    if (column.name == name) return &column;
  }
  return nullptr;
}

std::string RunEvents::onsetText(const RunEvent& event) const {
  return exactDifferenceText(event.time, zero, kTenthsPerSecondPlaces);
}

std::string RunEvents::durationText(const RunEvent& event) const {
  return exactDifferenceText(event.durationTo, event.durationFrom, kTenthsPerSecondPlaces);
}

double RunEvents::onsetSeconds(const RunEvent& event) const { return decimalTextValue(onsetText(event)); }

double RunEvents::durationSeconds(const RunEvent& event) const { return decimalTextValue(durationText(event)); }

std::vector<std::size_t> RunEvents::eventsPerCondition() const {
  std::vector<std::size_t> counts(conditions.size(), 0);
  for (const RunEvent& event : events) ++counts[event.condition];
  return counts;
}

std::optional<RunEvents> runEventsOfLog(const PresentationLog& log, const RunOptions& options,
                                        const std::string& source, std::string& error) {
  RunEvents run;
  run.pulses = log.Pulses;
  std::sort(run.pulses.begin(), run.pulses.end());
  // A pulse logged twice, as Pulse and as Port Input with the same Time, is one pulse.
  run.pulses.erase(std::unique(run.pulses.begin(), run.pulses.end()), run.pulses.end());
  run.pulseCheck = checkPulses(run.pulses);

  if (options.zero == TimeZero::kFirstPulse) {
    const auto needed = static_cast<std::size_t>(std::max(options.dummyVolumes, 0)) + 1;
    if (run.pulses.size() < needed) {
      if (run.pulses.empty() && options.pulseCode) {
        error = source + ": the log holds no event with the pulse code " + *options.pulseCode +
                ", so the first volume cannot be found. Pass the code the scanner's triggers are logged with, or "
                "--zero log to keep the log's own times";
      } else if (run.pulses.empty()) {
        error = source +
                ": the log holds no scanner pulse, so the first volume cannot be found. Pass --pulse-code "
                "CODE when the scanner's triggers are logged under another event type, or --zero log to "
                "keep the log's own times";
      } else {
        error = source + ": the log holds " + std::to_string(run.pulses.size()) + " scanner pulse(s), but " +
                std::to_string(needed) + " are needed to skip " + std::to_string(options.dummyVolumes) +
                " dummy volume(s). Pass a smaller --dummy-volumes, or --zero log";
      }
      return std::nullopt;
    }
    run.zero = run.pulses[needed - 1];
  }

  for (const std::string& type : log.Types) run.types.push_back(utf8FromLogText(type));
  for (std::size_t t = 0; t < log.TypesFound.size() && t < log.TypeRows.size(); ++t) {
    run.typesHeld.push_back({utf8FromLogText(log.TypesFound[t]), log.TypeRows[t]});
  }
  run.codes.reserve(log.Codes.size());
  for (const std::string& code : log.Codes) run.codes.push_back(utf8FromLogText(code));

  // The winning row of each code, found once; of each code, outcome and
  // event type when the map matches those too.
  ConditionPlaces places(run.conditions);
  MapMatches matches(options.conditions, places, run);
  const EventDurations durations(log, options.durationRule);
  std::vector<std::size_t> notLogged(log.Types.size(), 0);  // rows without a duration, by type
  const std::size_t count = eventCount(log);
  run.events.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    const LogEvent& event = log.Events[i];
    const auto code = static_cast<std::size_t>(event.Code);
    if (code >= run.codes.size()) continue;
    std::string outcome;
    if (i < log.Facts.size() && !isBlank(log.Facts[i].outcome)) outcome = utf8FromLogText(log.Facts[i].outcome);
    const auto type = static_cast<std::uint32_t>(event.Type);
    const std::int64_t condition = matches.conditionOfEvent(code, type, outcome);
    if (condition == MapMatches::kLeftOut) {
      ++run.leftOutByConditions;
      continue;
    }
    RunEvent row;
    row.time = event.Time;
    // The next event counts whatever its condition, so that the export and
    // the protocol agree.
    const EventDuration duration = durations.of(event, i + 1 < count ? &log.Events[i + 1] : nullptr);
    row.durationFrom = duration.from;
    row.durationTo = duration.to;
    if (duration.source == EventDuration::Source::kNotLogged &&
        static_cast<std::size_t>(event.Type) < notLogged.size()) {
      ++notLogged[static_cast<std::size_t>(event.Type)];
    }
    row.line = event.Line;
    row.condition = static_cast<std::uint32_t>(condition);
    row.code = static_cast<std::uint32_t>(code);
    row.type = type;
    row.source = i;
    row.outcome = std::move(outcome);
    if (i < log.Facts.size() && log.Facts[i].responseAt) row.responseTime = *log.Facts[i].responseAt - event.Time;
    keepDurationAtLeastZero(row, source, run.warnings);
    run.events.push_back(std::move(row));
  }
  if (const auto warning = durationsNotLogged(run.types, notLogged, source)) run.warnings.push_back(*warning);
  sortByOnset(run.events);
  addColumns(run, log);
  return run;
}

std::optional<RunEvents> runEventsOfProtocol(const Protocol& protocol, const RunOptions& options,
                                             const std::string& source, std::string& error) {
  if (protocol.timeResolution != TimeResolution::kMilliseconds) {
    error = source + ": the protocol is timed in " +
            (protocol.timeResolution == TimeResolution::kVolumes
                 ? std::string("volumes")
                 : "an unknown unit (" + std::to_string(static_cast<std::int32_t>(protocol.timeResolution)) + ")") +
            ": only a protocol in milliseconds has times to export";
    return std::nullopt;
  }
  RunEvents run;
  ConditionPlaces places(run.conditions);
  MapMatches matches(options.conditions, places, run);
  for (const Condition& condition : protocol.conditions) {
    const std::string name = utf8FromLogText(condition.name);
    if (condition.intervals.empty()) continue;
    const std::int64_t mapped = matches.conditionOfName(name, condition.intervals.size());
    if (mapped == MapMatches::kLeftOut) {
      run.leftOutByConditions += condition.intervals.size();
      continue;
    }
    const auto place = static_cast<std::uint32_t>(mapped);
    for (const Interval& interval : condition.intervals) {
      // Milliseconds to tenths: exact, as every int32 times 10 is a double.
      RunEvent row;
      row.time = interval.start * 10.0;
      row.durationFrom = row.time;
      row.durationTo = interval.end * 10.0;
      row.condition = place;
      keepDurationAtLeastZero(row, source, run.warnings);
      run.events.push_back(row);
    }
  }
  sortByOnset(run.events);
  return run;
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
  // Each fault at its time, in time order, the first few named.
  std::vector<std::pair<double, std::string>> faults;
  for (const MissedPulses& gap : check.missed) {
    faults.emplace_back(gap.before, std::to_string(gap.count) + (gap.count == 1 ? " pulse" : " pulses") +
                                        " missing between " + seconds(gap.before) + " and " + seconds(gap.after) +
                                        " (" + milliseconds(gap.after - gap.before) +
                                        " ms apart, where the median "
                                        "interval is " +
                                        milliseconds(median) + " ms)");
  }
  for (const ExtraPulse& extra : check.extra) {
    faults.emplace_back(extra.time, "an extra pulse at " + seconds(extra.time) + ", " +
                                        milliseconds(std::fabs(extra.time - extra.neighbour)) + " ms from the one at " +
                                        seconds(extra.neighbour) + ", where the median interval is " +
                                        milliseconds(median) + " ms");
  }
  for (const StrayInterval& stray : check.strays) {
    const double time = run.pulses[stray.pulse];
    const bool longer = stray.interval > median;
    const long percent = std::lround(100 * std::fabs(stray.interval - median) / median);
    faults.emplace_back(time, "pulse " + std::to_string(stray.pulse + 1) + " at " + milliseconds(time) + " ms comes " +
                                  milliseconds(stray.interval) + " ms after the one before, " +
                                  std::to_string(percent) + (longer ? "% more" : "% less") +
                                  " than the median interval of " + milliseconds(median) +
                                  (longer ? " ms: a missed trigger?" : " ms: a doubled trigger?"));
  }
  std::stable_sort(faults.begin(), faults.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (std::size_t i = 0; i < faults.size() && i < kIntervalsNamed; ++i) {
    warnings.push_back(source + ": " + faults[i].second);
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
