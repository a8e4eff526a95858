/*
 * Computes an event's duration as a from/to span in tenths of a millisecond. untilNextEvent and
 * ownDuration serve the host's two rules. LoggedDurations classifies each type name once and keeps
 * a start-sorted copy of the video summary, so each lookup is an index plus a binary search.
 * EventDurations dispatches on its rule and builds a LoggedDurations only for kLogged.
 */
#include "protocol/durations.h"

#include <algorithm>

namespace stimloom {

EventDuration untilNextEvent(const LogEvent& event, const LogEvent* next) {
  // With no next event, the span runs from 0 to the event's own Duration.
  if (next == nullptr) return {0, event.Duration, EventDuration::Source::kLastOwnDuration};
  return {event.Time, next->Time, EventDuration::Source::kNextEvent};
}

EventDuration ownDuration(const LogEvent& event) { return {0, event.Duration, EventDuration::Source::kOwnDuration}; }

LoggedDurations::LoggedDurations(const PresentationLog& log) {
  kindOfType_.reserve(log.Types.size());
  for (const std::string& type : log.Types) {
    // Type names must match exactly and case-sensitively; every other name that is not "Video"
    // counts as timed.
    const bool instant = type == "Response" || type == "Pulse" || type == "Port Input";
    kindOfType_.push_back(instant ? Kind::kInstant : type == "Video" ? Kind::kVideo : Kind::kTimed);
  }
  // Sorted stably, so that of two rows with one start time the first in the file counts.
  std::vector<VideoShown> rows = log.VideoSummary;
  std::stable_sort(rows.begin(), rows.end(),
                   [](const VideoShown& a, const VideoShown& b) { return a.startTime < b.startTime; });
  videos_.reserve(rows.size());
  for (const VideoShown& row : rows) videos_.emplace_back(row.startTime, row.duration);
}

EventDuration LoggedDurations::of(const LogEvent& event) const {
  const auto type = static_cast<std::size_t>(event.Type);
  // A type id outside the log's type table is treated as timed.
  const Kind kind = type < kindOfType_.size() ? kindOfType_[type] : Kind::kTimed;
  if (kind == Kind::kInstant) return {0, 0, EventDuration::Source::kInstant};
  // The instant check comes first, so a Response with a logged Duration still lasts nothing.
  if (event.DurationLogged) return ownDuration(event);
  if (kind == Kind::kVideo) {
    // lower_bound finds the first row starting at or after Time. Only an exact start match counts;
    // among rows with equal starts, the stable sort makes the first one in the file win.
    const auto found =
        std::lower_bound(videos_.begin(), videos_.end(), event.Time,
                         [](const std::pair<double, double>& video, double time) { return video.first < time; });
    if (found != videos_.end() && found->first == event.Time) {
      return {0, found->second, EventDuration::Source::kVideoSummary};
    }
  }
  return {0, 0, EventDuration::Source::kNotLogged};
}

EventDurations::EventDurations(const PresentationLog& log, DurationRule rule) : rule_(rule) {
  // logged_ is engaged only for kLogged, which is the only case in which of() dereferences it.
  if (rule == DurationRule::kLogged) logged_.emplace(log);
}

EventDuration EventDurations::of(const LogEvent& event, const LogEvent* next) const {
  switch (rule_) {
    case DurationRule::kOwnDuration:
      return ownDuration(event);
    case DurationRule::kLogged:
      return logged_->of(event);
    case DurationRule::kUntilNextEvent:
      break;
  }
  // kUntilNextEvent, and any code outside the enum, ends up here.
  return untilNextEvent(event, next);
}

}  // namespace stimloom
