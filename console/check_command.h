#pragma once
// check, of stimloom and stimloom-host: a study's runs checked before they are analysed, each
// finding a line on `out`, and the whole as an HTML page with --report.

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "console/bids_dataset.h"
#include "console/command_line.h"
#include "console/run_inputs.h"
#include "design/study_check.h"

namespace console {

// 1 when there is an error (a finding, an input or image that cannot be
// read, a report that cannot be written), 0 otherwise.
int checkRuns(const Options& options, std::FILE* out, std::FILE* err);

// A study's runs as loaded, and what the check found in them.
struct CheckedStudy {
  std::vector<stimloom::CheckRun> runs;
  stimloom::CheckOptions checking;
  stimloom::StudyCheck check;
};

// The inputs of `options` (not a dataset) each loaded and checked, the
// loaders' warnings said on `err`. Nothing, with the reason said on `err`,
// when the conditions file cannot be read.
std::optional<CheckedStudy> checkedStudy(const Options& options, std::FILE* err);

// The check's options on the command line.
stimloom::CheckOptions checkOptions(const Options& options);

// A loaded run as the check takes it; its events are moved out of `run`.
stimloom::CheckRun checkRunOf(LoadedRun& run);

// A dataset's BOLD run as the run's image, as check --bids-root takes it (the
// TR its sidecars give), or why it cannot be read.
void addDatasetImage(stimloom::CheckRun& run, const BoldRun& bold);

// "sub-01_ses-2_task-flanker": the name of a study of a dataset.
std::string studyName(const std::string& subject, const std::string& session, const std::string& task);

// Prints a study's check and writes its page to `reportPath`, when given. 1
// when there is an error, 0 otherwise.
int finishCheck(const char* program, const std::vector<stimloom::CheckRun>& runs,
                const stimloom::CheckOptions& checking, const std::string& reportPath, std::FILE* out, std::FILE* err);

// A dataset's studies, each named (studyName) with its runs.
using NamedStudies = std::vector<std::pair<std::string, std::vector<stimloom::CheckRun>>>;

// Checks each study as finishCheck does, after a line "NAME: N runs". With
// `reportPath`, each study's page is that file for one study, else the file
// with "_NAME" before its extension. 1 when any has an error, 0 otherwise.
int checkStudies(const char* program, const NamedStudies& studies, const stimloom::CheckOptions& checking,
                 const std::string& reportPath, std::FILE* out, std::FILE* err);

}  // namespace console
