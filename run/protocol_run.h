#pragma once
// A saved millisecond protocol as a run: its intervals, each under its
// condition's name. Pure.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/protocol.h"
#include "run/run_events.h"

namespace stimloom {

// A millisecond protocol's intervals, timed from its own zero: a protocol has
// no pulses. Nothing, with `error`, for a protocol in volumes.
std::optional<RunEvents> runEventsOfProtocol(const Protocol& protocol, const RunOptions& options,
                                             const std::string& source, std::string& error);

// A saved protocol file's text (protocol/saved_protocol.h) as a run.
struct SavedProtocolRun {
  RunEvents run;
  std::vector<std::string> conditionsHeld;  // its conditions that hold intervals, UTF-8, in its order
};

// Nothing, with `error` naming the file and the line, when the text is no
// saved protocol; or, as above, when it is timed in volumes. `source` names
// the file, eg "run1.prt".
std::optional<SavedProtocolRun> runEventsOfSavedProtocol(std::string_view text, const RunOptions& options,
                                                         const std::string& source, std::string& error);

}  // namespace stimloom
