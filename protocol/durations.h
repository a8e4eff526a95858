#pragma once
// How long an event lasts under each duration rule, one function per rule:
// the conversion's intervals and the exports' durations both come from here.
// Pure.

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "log/presentation_log.h"

namespace stimloom {

// How long an event lasts: until the next event, or the event's own Duration
// (the host's two rules), or as the log says, the analysis programs' rule,
// which a conversion never takes.
enum class DurationRule : std::int32_t { kUntilNextEvent = 1, kOwnDuration = 2, kLogged = 3 };

// An event's duration as a span on the log's clock, in tenths of a
// millisecond: it lasts to - from.
struct EventDuration {
  enum class Source {
    kNextEvent,        // until the next event's Time
    kOwnDuration,      // its Duration, 0 when the log gives none
    kLastOwnDuration,  // the last event under "until the next event": its own Duration
    kVideoSummary,     // a video's length in the log's video summary
    kInstant,          // a Response, Pulse or Port Input: no time at all
    kNotLogged,        // the log gives it no duration: an impulse, 0
  };
  double from = 0;
  double to = 0;
  Source source = Source::kOwnDuration;
};

// Rule 1: until `next`, the next event whatever its type and code; the last
// event (`next` null) lasts its own Duration.
EventDuration untilNextEvent(const LogEvent& event, const LogEvent* next);

// Rule 2: its own Duration; 0 when the log gives none.
EventDuration ownDuration(const LogEvent& event);

// The rule "logged", over one log's events: a Response, Pulse or Port Input
// is an instant; an event whose Duration column holds a number lasts that;
// a Video without one lasts the duration of the video summary's row whose
// start time is its Time; any other event lasts 0, an impulse.
class LoggedDurations {
 public:
  explicit LoggedDurations(const PresentationLog& log);
  EventDuration of(const LogEvent& event) const;

 private:
  enum class Kind : std::uint8_t { kTimed, kInstant, kVideo };
  std::vector<Kind> kindOfType_;                   // by TypeId
  std::vector<std::pair<double, double>> videos_;  // start time, duration; by start time, then line
};

// The duration of each of a log's events under one rule.
class EventDurations {
 public:
  EventDurations(const PresentationLog& log, DurationRule rule);
  // `next` is the event after `event` among those kept, null for the last.
  EventDuration of(const LogEvent& event, const LogEvent* next) const;

 private:
  DurationRule rule_;
  std::optional<LoggedDurations> logged_;
};

}  // namespace stimloom
