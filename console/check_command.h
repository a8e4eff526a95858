#pragma once
// check, of stimloom and stimloom-host: a study's runs checked before they are analysed, each
// finding a line on `out`, and the whole as an HTML page with --report.

#include <cstdio>
#include <optional>
#include <vector>

#include "console/command_line.h"
#include "design/study_check.h"

namespace console {

// A study's runs as loaded, and what the check found in them.
struct CheckedStudy {
  std::vector<stimloom::CheckRun> runs;
  stimloom::CheckOptions checking;
  stimloom::StudyCheck check;
};

// Each run loaded and checked, the loaders' warnings said on `err`. Nothing,
// with the reason said on `err`, when the conditions file cannot be read.
std::optional<CheckedStudy> checkedStudy(const Options& options, std::FILE* err);

// 1 when there is an error (a finding, an input or image that cannot be
// read, a report that cannot be written), 0 otherwise.
int checkRuns(const Options& options, std::FILE* out, std::FILE* err);

}  // namespace console
