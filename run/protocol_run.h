#pragma once
// A saved millisecond protocol as a run: its intervals, each under its
// condition's name. Pure.

#include <optional>
#include <string>

#include "protocol/protocol.h"
#include "run/run_events.h"

namespace stimloom {

// A millisecond protocol's intervals, timed from its own zero: a protocol has
// no pulses. Nothing, with `error`, for a protocol in volumes.
std::optional<RunEvents> runEventsOfProtocol(const Protocol& protocol, const RunOptions& options,
                                             const std::string& source, std::string& error);

}  // namespace stimloom
