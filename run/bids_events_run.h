#pragma once
// A BIDS events file as a run, whatever program wrote it: its onset,
// duration and trial_type columns, found by name, and response_time and
// outcome where it has them. Its onsets are seconds from the first volume
// already, so the run's zero is 0 and it has no pulses. Pure.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "run/run_events.h"

namespace stimloom {

// What an events file gives beyond its events.
struct BidsEventsRun {
  RunEvents run;
  // Facts a user should know that are no fault, eg "FILE: has no trial_type
  // column: every row is one condition, events".
  std::vector<std::string> notes;
};

// The condition of a file without a trial_type column.
inline constexpr std::string_view kOneCondition = "events";

// The file's rows, each under the condition its trial_type names (through
// the user's map, when `options` has one), sorted by onset. A row whose
// onset or trial_type is n/a is left out, said in the run's warnings; an n/a
// duration is 0. Nothing, with `error` naming the file and line, for a file
// without an onset or duration column, a row whose cells do not match the
// header, or a cell of those columns that is neither a number nor n/a.
// `source` names the file in messages, eg "sub-01/func/sub-01_task-x_events.tsv".
std::optional<BidsEventsRun> runEventsOfBidsEvents(std::string_view text, const RunOptions& options,
                                                   const std::string& source, std::string& error);

}  // namespace stimloom
