/*
 * Turns a log's events into a protocol's conditions and their intervals. indexConditions walks the
 * first eventCount events and gives each distinct code a condition number, in order of first
 * appearance. buildConditions names and colours those conditions, then walks the same events again
 * through forEachEventInterval, appending each event's interval to its condition. eventInterval
 * takes a duration from EventDurations and converts start and length through the time conversion,
 * stopping an end that would fall before its start.
 */
#include "protocol/builder.h"

#include <algorithm>
#include <cmath>

#include "log/event_line.h"
#include "protocol/time_conversion.h"
#include "util/text_builder.h"

namespace stimloom {
namespace {

// With kColourStep, conditionColour(1) is 0x3F000000 + 50005 = 0x3F00C355, and each later
// condition adds 50005 more.
constexpr std::uint32_t kColourBase = 0x3F000000u;
constexpr std::uint32_t kColourStep = 50005u;

// Under the rule "until the next event" an interval stops this long (tenths
// of a millisecond) before the next event starts.
constexpr double kGapBeforeNextEvent = 20;

// A code that passes here can be copied into a Condition name, which holds at most 255 characters.
bool namesACondition(std::string_view code) {
  return code.size() <= kMaxCodeLength && code.find('\0') == std::string_view::npos;
}

}  // namespace

DurationRule durationRuleOf(std::int32_t code) {
  return code == static_cast<std::int32_t>(DurationRule::kOwnDuration) ? DurationRule::kOwnDuration
                                                                       : DurationRule::kUntilNextEvent;
}

std::int32_t conditionColour(std::size_t n) {
  // Unsigned arithmetic wraps as the host's 32-bit colour does.
  const auto colour = kColourBase + kColourStep * static_cast<std::uint32_t>(n);
  return static_cast<std::int32_t>(colour);
}

std::size_t eventCount(const PresentationLog& log) {
  // A negative NrOfEvents gives 0 events, and a count larger than the log's storage is cut to
  // Events.size().
  const auto counted = static_cast<std::size_t>(std::max(log.NrOfEvents, 0));
  return std::min(counted, log.Events.size());
}

std::optional<ConditionIndex> indexConditions(const PresentationLog& log, std::string* why) {
  ConditionIndex index;
  index.ofCode.assign(log.Codes.size(), -1);
  const std::size_t count = eventCount(log);
  auto next = log.Events.begin();
  // Walks by iterator, the same way forEachEventInterval does, so both walks see the same events
  // in the same order.
  for (std::size_t i = 0; i < count; ++i) {
    const LogEvent& event = *next++;
    const auto code = static_cast<std::size_t>(event.Code);
    // The bound check comes first, so an out-of-table code is refused before it is used as an
    // index into Codes or ofCode.
    if (code >= log.Codes.size() || !namesACondition(log.Codes[code])) {
      if (why != nullptr) {
        TextBuilder line;
        line.add("Event ").add(i + 1).add(" (line ").add(event.Line);
        line.add(") cannot be added: its code cannot name a condition (at most ").add(kMaxCodeLength);
        *why = line.add(" characters, no NUL).").view();
      }
      return std::nullopt;
    }
    // For example, codes 5, 2, 5 give ofCode[5] = 0 and ofCode[2] = 1, with codes = {5, 2}; the
    // repeated 5 adds nothing.
    if (index.ofCode[code] < 0) {
      // Fits: there are no more conditions than events, and NrOfEvents is an int32.
      index.ofCode[code] = static_cast<std::int32_t>(index.codes.size());
      index.codes.push_back(event.Code);
    }
  }
  return index;
}

EventInterval eventInterval(const LogEvent& event, const EventDuration& duration) {
  EventInterval result;
  result.interval.start = convertStartTime(event.Time);
  const bool toNextEvent = duration.source == EventDuration::Source::kNextEvent;
  // Spans are in tenths of a millisecond. For example, a from of 10000 and a to of 15003.7 gives
  // trunc(5003.7) - 20 = 4983.
  const double length =
      toNextEvent ? std::trunc(duration.to - duration.from) - kGapBeforeNextEvent : duration.to - duration.from;
  result.lastByOwnDuration = duration.source == EventDuration::Source::kLastOwnDuration;
  result.computedEnd = convertEndTime(result.interval.start, length);
  // computedEnd keeps the unclamped end, so endStopped can report that the end was stopped at the
  // start.
  result.interval.end = std::max(result.computedEnd, result.interval.start);
  return result;
}

EventInterval eventInterval(const PresentationLog& log, std::size_t index, DurationRule rule) {
  // The last event gets a null next. EventDurations is built anew on each call, so under kLogged
  // the type table and video list are rebuilt every time.
  const bool last = index + 1 >= eventCount(log);
  const LogEvent& event = log.Events[index];
  return eventInterval(event, EventDurations(log, rule).of(event, last ? nullptr : &log.Events[index + 1]));
}

std::optional<std::vector<Condition>> buildConditions(const PresentationLog& log, DurationRule rule) {
  const auto index = indexConditions(log);
  if (!index) return std::nullopt;
  std::vector<Condition> conditions(index->codes.size());
  for (std::size_t n = 0; n < conditions.size(); ++n) {
    conditions[n].name = log.Codes[static_cast<std::size_t>(index->codes[n])];
    // Colours count from 1, so the first condition gets conditionColour(1).
    conditions[n].colour = conditionColour(n + 1);
  }
  forEachEventInterval(log, rule, [&](const LogEvent& event, std::size_t, const EventInterval& interval) {
    // index->of is never -1 here, because indexConditions has already accepted the code of every
    // event in this walk.
    conditions[static_cast<std::size_t>(index->of(event))].intervals.push_back(interval.interval);
  });
  return conditions;
}

}  // namespace stimloom
