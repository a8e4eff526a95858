/*
 * Turns a RunEvents into a Timeline for drawing. It creates one row per condition with its event
 * count and one mark per event. Each mark carries onset, duration, outcome and response time, both
 * as the run's own text and as parsed values. It also tallies outcomes and places the pulses and
 * the last volume's end in seconds from the run's zero.
 */
#include "plot/run_timeline.h"

#include <map>

#include "util/decimal.h"

namespace stimloom {
namespace {

// Tenths of a millisecond on the log's clock, as seconds from the run's zero.
double secondsFromZero(const RunEvents& run, double tenths) { return (tenths - run.zero) / 10000; }

}  // namespace

Timeline runTimeline(const RunEvents& run, const std::string& fileName, const std::string& note) {
  Timeline timeline;
  timeline.fileName = fileName;
  timeline.note = note;
  const std::vector<std::size_t> counts = run.eventsPerCondition();
  // counts is read at each condition's index, so it needs an entry for every condition.
  for (std::size_t c = 0; c < run.conditions.size(); ++c) timeline.rows.push_back({run.conditions[c], counts[c]});
  timeline.events.reserve(run.events.size());
  const EventColumn* responseTimes = run.column("response_time");
  // Set from the column's presence, not from any event having an outcome.
  timeline.hasOutcomes = run.column("outcome") != nullptr;
  timeline.hasResponseTimes = responseTimes != nullptr;
  // A std::map keeps outcomes sorted by name, so the counts read "hit 12 · miss 3" whatever the
  // events' order.
  std::map<std::string, std::size_t> outcomes;
  for (std::size_t i = 0; i < run.events.size(); ++i) {
    const RunEvent& event = run.events[i];
    TimelineEvent mark;
    mark.row = event.condition;
    mark.onsetText = run.onsetText(event);
    mark.durationText = run.durationText(event);
    mark.onset = decimalTextValue(mark.onsetText);
    mark.duration = decimalTextValue(mark.durationText);
    mark.outcome = run.outcomeOf(event);
    if (!mark.outcome.empty()) ++outcomes[mark.outcome];
    // The column is read by the event's index, so its values must line up with run.events.
    if (const auto responseTime = responseTimes != nullptr ? responseTimes->value(i) : std::nullopt) {
      mark.responseTimeText = *responseTime;
      mark.responseTime = decimalTextValue(mark.responseTimeText);
    }
    timeline.events.push_back(std::move(mark));
  }
  for (const auto& [outcome, count] : outcomes) {
    if (!timeline.outcomeCounts.empty()) timeline.outcomeCounts += " \u00b7 ";
    timeline.outcomeCounts += outcome + " " + std::to_string(count);
  }
  // With zero 431880 and a pulse at 451880, the pulse lands at 20000 / 10000 = 2 s.
  for (const double pulse : run.pulses) timeline.pulses.push_back(secondsFromZero(run, pulse));
  if (run.pulseCheck) {
    timeline.pulseFigures = pulseSummary(run);
    if (run.pulseCheck->medianInterval) {
      // The last pulse plus the median interval: 451880 + 20000 with zero 431880 gives 4 s.
      timeline.lastVolumeEnd = secondsFromZero(run, run.pulseCheck->last + *run.pulseCheck->medianInterval);
    }
  }
  return timeline;
}

}  // namespace stimloom
