#include "run/log_run.h"

#include <algorithm>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "protocol/durations.h"
#include "run/run_building.h"
#include "util/decimal.h"
#include "util/text_encoding.h"

namespace stimloom {
namespace {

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

EventColumn newColumn(std::string name, std::string header, bool numeric) {
  EventColumn column;
  column.name = std::move(name);
  column.header = std::move(header);
  column.numeric = numeric;
  return column;
}

// A column's cells, each value looked up and held once for each key it is
// found under (a place in one of the tables the run is made from), in the
// order the events first name it.
class ColumnCells {
 public:
  ColumnCells(EventColumn column, std::size_t keys, std::size_t events)
      : column_(std::move(column)), places_(keys, kUnseen) {
    column_.cells.reserve(events);
  }
  // `valueOf` gives the key's value, or nothing for "n/a".
  template <class ValueOf>
  void add(std::size_t key, const ValueOf& valueOf) {
    std::uint32_t& place = places_[key];
    if (place == kUnseen) {
      std::optional<std::string> value = valueOf();
      place = value ? static_cast<std::uint32_t>(column_.texts.size()) : 0;
      if (value) column_.texts.push_back(std::move(*value));
    }
    column_.cells.push_back(place);
  }
  // A value of its own, or nothing for "n/a".
  void add(std::optional<std::string> value) {
    column_.cells.push_back(value ? static_cast<std::uint32_t>(column_.texts.size()) : 0);
    if (value) column_.texts.push_back(std::move(*value));
  }
  EventColumn done() { return std::move(column_); }

 private:
  static constexpr std::uint32_t kUnseen = static_cast<std::uint32_t>(-1);
  EventColumn column_;
  std::vector<std::uint32_t> places_;
};

// The columns beyond the first five, each only when an event has a value for it.
void addColumns(RunEvents& run, const PresentationLog& log) {
  std::vector<std::string> taken = {"onset", "duration", "trial_type", "value", "event_type"};
  const auto add = [&](EventColumn column) {
    if (!column.carried()) return;
    const std::string name = column.name;
    for (int suffix = 2; std::find(taken.begin(), taken.end(), column.name) != taken.end(); ++suffix) {
      column.name = name + "_" + std::to_string(suffix);
    }
    taken.push_back(column.name);
    run.columns.push_back(std::move(column));
  };
  if (log.Facts.empty()) return;
  const std::size_t count = run.events.size();
  const auto logText = [&log](std::uint32_t text) {
    return [&log, text]() -> std::optional<std::string> {
      return isBlank(log.Texts[text]) ? std::nullopt : std::optional(utf8FromLogText(log.Texts[text]));
    };
  };
  if (!run.responseTimes.empty()) {
    ColumnCells responseTime(newColumn("response_time", "", true), 0, count);
    ColumnCells response(newColumn("response", "", false), log.Texts.size(), count);
    for (const RunEvent& event : run.events) {
      const std::uint32_t pair = log.Facts[event.source].response;
      if (pair == 0) {
        responseTime.add(std::nullopt);
        response.add(std::nullopt);
        continue;
      }
      const PairedResponse& paired = log.Responses[pair - 1];
      responseTime.add(exactDifferenceText(paired.time, event.time, kTenthsPerSecondPlaces));
      response.add(paired.code, logText(paired.code));
    }
    add(responseTime.done());
    add(response.done());
  }
  ColumnCells outcome(newColumn("outcome", "", false), run.outcomes.size(), count);
  for (const RunEvent& event : run.events) {
    outcome.add(event.outcome, [&]() -> std::optional<std::string> {
      return event.outcome == 0 ? std::nullopt : std::optional(run.outcomes[event.outcome]);
    });
  }
  add(outcome.done());
  for (const PropertyColumn& property : log.Properties) {
    const std::string header = utf8FromLogText(property.header);
    ColumnCells column(newColumn(columnNameOf(header), header, header.ends_with("(num)")), log.Texts.size(), count);
    for (const RunEvent& event : run.events) {
      const std::uint32_t text = property.values[event.source];
      column.add(text, logText(text));
    }
    add(column.done());
  }
}

// Time zero at the first pulse after the dummy volumes. False, with `error`
// saying what to pass instead, when the log has too few pulses.
bool placeZeroAtFirstVolume(RunEvents& run, const RunOptions& options, const std::string& source, std::string& error) {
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
    return false;
  }
  run.zero = run.pulses[needed - 1];
  return true;
}

// The run's event types, the types its log holds, and its codes, in UTF-8.
void addNames(RunEvents& run, const PresentationLog& log) {
  for (const std::string& type : log.Types) run.types.push_back(utf8FromLogText(type));
  for (std::size_t t = 0; t < log.TypesFound.size() && t < log.TypeRows.size(); ++t) {
    run.typesHeld.push_back({utf8FromLogText(log.TypesFound[t]), log.TypeRows[t]});
  }
  run.codes.reserve(log.Codes.size());
  for (const std::string& code : log.Codes) run.codes.push_back(utf8FromLogText(code));
}

// The place of each of the log's outcome texts among the run's outcomes,
// found once.
class OutcomePlaces {
 public:
  OutcomePlaces(const PresentationLog& log, RunEvents& run) : log_(log), run_(run), places_(log.Texts.size()) {}
  std::uint32_t placeOf(std::uint32_t text) {
    if (text >= places_.size()) return 0;
    std::optional<std::uint32_t>& place = places_[text];
    if (!place) {
      const std::string_view written = log_.Texts[text];
      if (isBlank(written)) {
        place = 0;
      } else {
        const auto [found, added] =
            byText_.try_emplace(utf8FromLogText(written), static_cast<std::uint32_t>(run_.outcomes.size()));
        if (added) run_.outcomes.push_back(found->first);
        place = found->second;
      }
    }
    return *place;
  }

 private:
  const PresentationLog& log_;
  RunEvents& run_;
  std::vector<std::optional<std::uint32_t>> places_;
  std::unordered_map<std::string, std::uint32_t> byText_;  // a decoded outcome's place
};

// The kept events, each under its condition, with their durations under
// the rule asked for, and the warnings about those durations.
void addEvents(RunEvents& run, const PresentationLog& log, const RunOptions& options, const std::string& source) {
  // The winning row of each code, found once; of each code, outcome and
  // event type when the map matches those too.
  ConditionPlaces places(run.conditions);
  MapMatches matches(options.conditions, places, run);
  OutcomePlaces outcomes(log, run);
  const EventDurations durations(log, options.durationRule);
  std::vector<std::size_t> notLogged(log.Types.size(), 0);  // rows without a duration, by type
  const std::size_t count = eventCount(log);
  run.events.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    const LogEvent& event = log.Events[i];
    const auto code = static_cast<std::size_t>(event.Code);
    if (code >= run.codes.size()) continue;
    const EventFacts facts = i < log.Facts.size() ? log.Facts[i] : EventFacts{};
    const std::uint32_t outcome = outcomes.placeOf(facts.outcome);
    const auto type = static_cast<std::uint32_t>(event.Type);
    const std::int64_t condition = matches.conditionOfEvent(code, type, run.outcomes[outcome]);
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
    row.source = static_cast<std::uint32_t>(i);
    row.outcome = outcome;
    if (facts.response != 0) {
      run.responseTimes.push_back(log.Responses[facts.response - 1].time - event.Time);
      row.response = static_cast<std::uint32_t>(run.responseTimes.size());
    }
    keepDurationAtLeastZero(row, source, run.warnings);
    run.events.push_back(row);
  }
  if (const auto warning = durationsNotLogged(run.types, notLogged, source)) run.warnings.push_back(*warning);
}

}  // namespace

std::optional<RunEvents> runEventsOfLog(const PresentationLog& log, const RunOptions& options,
                                        const std::string& source, std::string& error) {
  RunEvents run;
  run.pulses = log.Pulses;
  std::string outOfRange;
  if (log.PulsesOutOfRange > 0) {
    outOfRange =
        source + ":" + std::to_string(log.FirstPulseOutOfRange) + ": " +
        (log.PulsesOutOfRange == 1 ? std::string("a pulse's Time")
                                   : std::to_string(log.PulsesOutOfRange) + " pulses' Times, the first here,") +
        " in milliseconds does not fit a 32-bit integer: not counted as a scanner pulse";
    run.warnings.push_back(outOfRange);
  }
  std::sort(run.pulses.begin(), run.pulses.end());
  // A pulse logged twice, as Pulse and as Port Input with the same Time, is one pulse.
  run.pulses.erase(std::unique(run.pulses.begin(), run.pulses.end()), run.pulses.end());
  run.pulseCheck = checkPulses(run.pulses);
  if (options.zero == TimeZero::kFirstPulse && !placeZeroAtFirstVolume(run, options, source, error)) {
    if (!outOfRange.empty()) error += "; " + outOfRange;
    return std::nullopt;
  }
  addNames(run, log);
  addEvents(run, log, options, source);
  sortByOnset(run.events);
  addColumns(run, log);
  return run;
}

}  // namespace stimloom
