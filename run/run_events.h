#pragma once
// One run's events as the analysis tools want them: in seconds from the first
// stored scanner volume, sorted by onset, each under the user's condition.
// Every exporter, the picture of a run and the design check take their
// events from here, so they agree with each other and with the protocol a
// conversion makes. Pure.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "log/presentation_log.h"
#include "protocol/builder.h"
#include "run/condition_map.h"

namespace stimloom {

// Where the run's time zero lies.
enum class TimeZero {
  kFirstPulse,  // the first scanner pulse after the dummy volumes
  kLog,         // the log's own zero
};

struct RunOptions {
  DurationRule durationRule = DurationRule::kLogged;
  // The Event Types that become rows, exactly as the log writes them; the
  // next event of duration rule 1 is the next one of these types.
  std::vector<std::string> eventTypes = defaultKeptTypes();
  TimeZero zero = TimeZero::kFirstPulse;
  std::int32_t dummyVolumes = 0;             // pulses skipped before time zero
  const ConditionMap* conditions = nullptr;  // none: each code is its own condition
  std::optional<std::string> pulseCode;      // the code the log's pulses were read by, for messages
};

// One event. Times are in tenths of a millisecond on the log's clock, as the
// log wrote them, so that every text made from them is exact. Its texts are
// places in the run's tables, so a million events hold no string of their own.
struct RunEvent {
  double time = 0;  // its onset is time - RunEvents::zero
  // Its duration is durationTo - durationFrom: the gap to the next event, or
  // the length the log gives it (from 0), as protocol/durations.h says.
  double durationFrom = 0;
  double durationTo = 0;
  std::int64_t line = 0;              // the log's line, counted from 1; 0 for a protocol
  std::uint32_t condition = 0;        // its place in RunEvents::conditions
  std::optional<std::uint32_t> code;  // its place in RunEvents::codes; none for a protocol's interval
  std::optional<std::uint32_t> type;  // its place in RunEvents::types; none for a protocol's interval
  // Presentation's scoring of it, its Stim Type: a place in
  // RunEvents::outcomes; 0, the empty text, when it has none (a Response, a
  // protocol, a log without the column).
  std::uint32_t outcome = 0;
  // Its response time: the place after it in RunEvents::responseTimes; 0 when it has none.
  std::uint32_t response = 0;
  std::uint32_t source = 0;  // its place among the log's kept events
};

// A column that some of a run's events carry beyond onset, duration,
// trial_type, value and event_type, as the BIDS events file writes it.
struct EventColumn {
  std::string name;  // the BIDS column name: "response_time", "response", "outcome", or a property's, eg "temperature"
  std::string header;  // the log's own column header for a property, eg "Temperature(num)"; empty for the derived ones
  bool numeric = false;  // response_time and "(num)" properties
  // The values its cells name, in the order the events first name them,
  // exactly as the BIDS file writes them: response_time in exact decimal
  // seconds (eg "0.4521"), one for each event that has one; outcomes,
  // responses and properties as written in the log (decoded to UTF-8), each
  // text of the log once. The first, empty, stands for "n/a".
  std::vector<std::string> texts = {std::string()};
  // One per event of RunEvents::events, in that order: its value's place in `texts`.
  std::vector<std::uint32_t> cells;

  // The value of the event in `row`; nothing for "n/a".
  std::optional<std::string_view> value(std::size_t row) const {
    if (row >= cells.size() || cells[row] == 0) return std::nullopt;
    return texts[cells[row]];
  }
  // Whether any event has a value.
  bool carried() const { return texts.size() > 1; }
};

// Pulses that the scanner's own rhythm says went missing: an interval within
// 10% of k median intervals, k at least 2, holds k - 1 of them.
struct MissedPulses {
  double before = 0;  // the pulses on either side, tenths of a millisecond
  double after = 0;
  std::size_t count = 0;
};

// A pulse that came less than half a median interval from a neighbour.
struct ExtraPulse {
  double time = 0;       // tenths of a millisecond
  double neighbour = 0;  // the pulse it came too close to
};

// An interval more than 10% from the median that neither explains.
struct StrayInterval {
  std::size_t pulse = 0;  // the place of the pulse that ends it among the pulses
  double interval = 0;    // tenths of a millisecond
};

// The scanner's pulses as checked: figures in milliseconds.
struct PulseCheck {
  std::size_t count = 0;  // distinct pulse times
  double first = 0;       // tenths of a millisecond
  double last = 0;
  std::optional<double> medianInterval;  // tenths of a millisecond, when there are two pulses or more
  std::optional<double> smallestInterval;
  std::optional<double> largestInterval;
  // In time order. The extra pulses are left out before the intervals are
  // measured again, so a doubled trigger is one extra pulse, nothing more.
  std::vector<MissedPulses> missed;
  std::vector<ExtraPulse> extra;
  std::vector<StrayInterval> strays;

  std::size_t missing() const;  // the pulses of every gap in `missed`
};

// What one row of the user's condition map did in a run.
struct ConditionRowUse {
  std::size_t wins = 0;  // events it was the first row to match
  bool matched = false;  // whether it matched an event at all, first or not
};

// An event type of a log's table and its rows, scanner pulses not counted.
struct TypeCount {
  std::string type;  // UTF-8, eg "Save Logfile"
  std::size_t events = 0;
};

struct RunEvents {
  double zero = 0;                       // tenths of a millisecond on the log's clock
  std::vector<RunEvent> events;          // sorted by onset; equal onsets keep the log's order
  std::vector<std::string> conditions;   // UTF-8, in order of first appearance
  std::vector<std::string> codes;        // the Presentation codes, UTF-8
  std::vector<std::string> types;        // the event types kept, UTF-8, eg "Picture"
  std::vector<double> pulses;            // distinct pulse times, sorted, tenths of a millisecond
  std::optional<PulseCheck> pulseCheck;  // when the run has pulses
  std::size_t leftOutByConditions = 0;   // events whose code no row of the condition map matches
  std::vector<ConditionRowUse> rowUse;   // per row of the condition map, in its order; empty without one
  // Every event type of the log's table, in order of first appearance, with
  // its rows that are not scanner pulses; empty for a protocol.
  std::vector<TypeCount> typesHeld;
  // eg: "run1.log:57: a negative duration (-0.0002 s) becomes 0", and under the rule "logged" one
  // naming the events the log gives no duration: "run1.log: 12 Sound events have no logged duration: ..."
  std::vector<std::string> warnings;
  std::vector<EventColumn> columns;  // in BIDS order; only columns with at least one value
  // The Stim Types of the events, UTF-8, each once; the first, empty, is none.
  std::vector<std::string> outcomes = {std::string()};
  // The response times of the events that have one, in tenths of a
  // millisecond: for a log, the paired Response's Time minus the event's own.
  std::vector<double> responseTimes;

  const EventColumn* column(std::string_view name) const;  // nullptr when the run has none

  // Its Stim Type as written (UTF-8), eg "hit"; empty when it has none.
  std::string_view outcomeOf(const RunEvent& event) const {
    return event.outcome < outcomes.size() ? std::string_view(outcomes[event.outcome]) : std::string_view();
  }
  // Its response time, in tenths of a millisecond.
  std::optional<double> responseTime(const RunEvent& event) const {
    if (event.response == 0 || event.response > responseTimes.size()) return std::nullopt;
    return responseTimes[event.response - 1];
  }

  std::string onsetText(const RunEvent& event) const;     // seconds, exact, eg: "12.3456"
  std::string durationText(const RunEvent& event) const;  // seconds, exact, at least 0
  // The same texts, appended to `out`.
  void appendOnsetText(std::string& out, const RunEvent& event) const;
  void appendDurationText(std::string& out, const RunEvent& event) const;
  double onsetSeconds(const RunEvent& event) const;  // the nearest double
  double durationSeconds(const RunEvent& event) const;
  // Counted per condition, in the order of `conditions`.
  std::vector<std::size_t> eventsPerCondition() const;
};

// The loaders that make one: run/log_run.h for a log, run/protocol_run.h
// for a saved protocol.

// The check of distinct pulse times, sorted, in tenths of a millisecond;
// nothing when there is none.
std::optional<PulseCheck> checkPulses(const std::vector<double>& pulses);

// The pulses from time zero on: the distinct pulses after `dummyVolumes`
// (below 0 counts as 0). Nothing when the run has no pulse.
std::optional<std::int64_t> pulsesFromZero(const RunEvents& run, std::int32_t dummyVolumes);

// "240 pulses from 15234 ms to 493234 ms, intervals: median 2000 ms, smallest
// 1998 ms, largest 2003 ms", or "no scanner pulse".
std::string pulseSummary(const RunEvents& run);

// The pulse check's findings: pulses missing and extra, the gaps' and the
// extra pulses' times in seconds from time zero, other pulse intervals more
// than 10% from the median, and events that begin after the last volume ends
// (the last pulse plus one median interval). Empty when all is well.
std::vector<std::string> pulseWarnings(const RunEvents& run, const std::string& source);

}  // namespace stimloom
