#pragma once
// A Presentation log as a run: its kept events, timed from the first scanner
// volume or from the log's own zero. Pure.

#include <optional>
#include <string>

#include "log/presentation_log.h"
#include "run/run_events.h"

namespace stimloom {

// A log's kept events, timed from its zero. Nothing, with `error` saying
// what to pass instead, when the zero asked for cannot be found: no pulse, or
// fewer than the dummy volumes and one more. `source` names the input in
// messages, eg: "run1.log".
std::optional<RunEvents> runEventsOfLog(const PresentationLog& log, const RunOptions& options,
                                        const std::string& source, std::string& error);

}  // namespace stimloom
