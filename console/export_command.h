#pragma once
// export, of stimloom and stimloom-host: each run's events written for the analysis tools.
// Pure code does the work (export/); this is the front end that reads the
// inputs, writes the files and tells the user what happened.

#include <cstdio>

#include "console/command_line.h"
#include "console/run_inputs.h"
#include "export/bids_events.h"

namespace console {

// 0 when every input was exported, 1 otherwise. For BIDS, FSL and SPM the
// other inputs are still exported; AFNI's files hold every run, so one input
// that cannot be read stops them all. Summaries go to `out`, warnings and
// failures to `err`.
int exportRuns(const Options& options, std::FILE* out, std::FILE* err);

// Writes a run's BIDS events file `tsv` and its sidecar `json`, the sidecar
// made before either is written. False, with `error`, when one could not be.
bool writeEventsFiles(const stimloom::RunEvents& run, const std::string& tsv, const std::string& json,
                      const stimloom::ExportSettings& recorded, const stimloom::DatasetSidecar* inDataset,
                      std::string& error);

// What a BIDS sidecar records of how `run` was exported.
stimloom::ExportSettings exportSettings(const LoadedRun& run, const RunChoices& choices, const RunSettings& settings);

// What a run's BIDS events file holds, as export's line says it: "46 events in
// 3 conditions, layout: ...", with the event types not exported.
std::string bidsRunSummary(const LoadedRun& run);

}  // namespace console
