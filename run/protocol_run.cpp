/*
 * Turns a millisecond protocol, or a saved protocol's text, into a run. Each interval becomes one
 * event under the condition the user's map gives its name, timed in tenths of a millisecond from
 * the protocol's zero, then sorted by onset. The saved-file path parses the text, converts it with
 * protocolOf, builds the run, then lists the conditions holding starts.
 */
#include "run/protocol_run.h"

#include "protocol/saved_protocol.h"
#include "run/run_building.h"
#include "util/text_encoding.h"

namespace stimloom {

std::optional<RunEvents> runEventsOfProtocol(const Protocol& protocol, const RunOptions& options,
                                             const std::string& source, std::string& error) {
  // Volume-timed protocols are refused; an unknown unit's number goes into the message.
  if (protocol.timeResolution != TimeResolution::kMilliseconds) {
    error = source + ": the protocol is timed in " +
            (protocol.timeResolution == TimeResolution::kVolumes
                 ? std::string("volumes")
                 : "an unknown unit (" + std::to_string(static_cast<std::int32_t>(protocol.timeResolution)) + ")") +
            ": only a protocol in milliseconds has times to export";
    return std::nullopt;
  }
  RunEvents run;
  // `places` fills run.conditions and `matches` fills run.rowUse, so both write into `run` as it
  // is built.
  ConditionPlaces places(run.conditions);
  MapMatches matches(options.conditions, places, run);
  for (const Condition& condition : protocol.conditions) {
    const std::string name = utf8FromLogText(condition.name);
    // Skipped before the map is asked, so an empty condition takes no place and adds no row wins.
    if (condition.intervals.empty()) continue;
    // Passing the count credits every interval at once: for example, 3 intervals won by row 0 add
    // 3 to rowUse[0].wins.
    const std::int64_t mapped = matches.conditionOfName(name, condition.intervals.size());
    if (mapped == MapMatches::kLeftOut) {
      run.leftOutByConditions += condition.intervals.size();
      continue;
    }
    const auto place = static_cast<std::uint32_t>(mapped);
    for (const Interval& interval : condition.intervals) {
      // Milliseconds to tenths: exact, as every int32 times 10 is a double.
      RunEvent row;
      // For example, 1500 ms becomes 15000 tenths; an end before the start becomes a zero duration
      // with a warning.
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

std::optional<SavedProtocolRun> runEventsOfSavedProtocol(std::string_view text, const RunOptions& options,
                                                         const std::string& source, std::string& error) {
  SavedProtocol saved;
  const ParseResult parsed = parseProtocol(text, source, saved);
  if (!parsed.ok) {
    error = parsed.error;
    return std::nullopt;
  }
  auto run = runEventsOfProtocol(protocolOf(saved), options, source, error);
  if (!run) return std::nullopt;
  SavedProtocolRun loaded{std::move(*run), {}};
  for (const auto& condition : saved.conditions) {
    if (!condition.starts.empty()) loaded.conditionsHeld.push_back(utf8FromLogText(condition.name));
  }
  return loaded;
}

}  // namespace stimloom
