#pragma once
// bids, of stimloom and stimloom-host: each log's events put beside its run in
// a BIDS dataset. The match and the plan are values (console/bids_plan.h); this
// reads the logs and the dataset, prints the plan, writes the files and checks
// each written run against its BOLD image.

#include <cstdio>
#include <optional>
#include <vector>

#include "console/bids_plan.h"
#include "console/command_line.h"

namespace console {

// 1 when a log is unmatched, ambiguous or refused, a file cannot be written,
// or a written run's check finds an error; 0 otherwise. The plan and the
// check go to `out`, warnings and failures to `err`.
int bidsRuns(const Options& options, std::FILE* out, std::FILE* err);

// The plan bids would follow, its rows as bidsRuns prints them; warnings on
// `err`. Nothing, the reason said on `err`, when the dataset, the conditions
// file or the plan file cannot be read.
std::optional<std::vector<PlanRow>> bidsPlan(const Options& options, std::FILE* err);

}  // namespace console
