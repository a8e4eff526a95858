#include "console/check_command.h"

#include <string>
#include <vector>

#include "console/file_output.h"
#include "console/messages.h"
#include "console/nifti_file.h"
#include "console/run_inputs.h"
#include "design/check_report.h"
#include "design/study_check.h"

namespace console {
namespace {

// `error` without the "INPUT: " it begins with, as the finding names the input.
std::string withoutInput(const std::string& error, const std::string& input) {
  return error.starts_with(input + ": ") ? error.substr(input.size() + 2) : error;
}

}  // namespace

stimloom::CheckRun checkRunOf(LoadedRun& run) {
  stimloom::CheckRun input;
  input.source = run.input;
  input.timedFromLogZero = run.noPulseForZero;
  input.warnings = std::move(run.warnings);
  input.events = std::move(run.events);
  // The user's choices keep none of its events: nothing to check, which is an error.
  if (!run.keptNothing.empty()) input.failure = withoutInput(run.keptNothing, run.input);
  return input;
}

void addBoldImage(stimloom::CheckRun& run, const std::string& image) {
  std::string error;
  if (const auto header = readNiftiHeader(image, error)) {
    run.bold = stimloom::ScanImage{image, header->volumes(), header->repetitionSeconds(), header->timeUnit()};
  } else {
    run.imageFailure = error;
  }
}

int reportCheck(const char* program, const std::vector<stimloom::CheckRun>& runs,
                const stimloom::CheckOptions& checking, const std::string& reportPath, std::FILE* out, std::FILE* err) {
  const stimloom::StudyCheck check = stimloom::checkStudy(runs, checking);
  for (const std::string& line : stimloom::checkLines(check)) say(out, "%s", line.c_str());
  std::fflush(out);
  const int status = check.hasErrors() ? 1 : 0;
  if (!reportPath.empty()) {
    std::string error;
    if (!writeFileAtomically(reportPath, stimloom::checkReportHtml(runs, check, checking), error)) {
      say(err, "%s: the report was not written: %s", program, error.c_str());
      return 1;
    }
    say(err, "%s: checked %s -> %s", program, countOf(runs.size(), "run", "runs").c_str(), reportPath.c_str());
  }
  return status;
}
stimloom::CheckOptions checkOptions(const Options& options) {
  stimloom::CheckOptions checking;
  checking.tr = options.check.tr;
  checking.highPass = options.check.highPass;
  checking.vifLimit = options.check.vifLimit;
  checking.dummyVolumes = options.run.dummyVolumes;
  return checking;
}

int checkRuns(const Options& options, std::FILE* out, std::FILE* err) {
  const char* kProgram = programName(options.program);
  std::string error;
  const auto settings = runSettings(options.run, error);
  if (!settings) {
    say(err, "%s: %s", kProgram, error.c_str());
    return 1;
  }
  const stimloom::CheckOptions checking = checkOptions(options);

  // Each run loaded once, a log without pulses from its own zero; one that
  // cannot be loaded stays in its place, so that the images keep theirs.
  std::vector<stimloom::CheckRun> runs;
  std::vector<std::string> typesFound;
  std::vector<stimloom::ConditionRowUse> rowUse;
  const std::vector<std::string>& inputs = options.run.inputs;
  for (std::size_t r = 0; r < inputs.size(); ++r) {
    std::optional<LoadedRun> run = loadRun(inputs[r], options.run, *settings, true, error);
    stimloom::CheckRun input;
    if (run) {
      addTypesFound(*run, typesFound);
      addRowUse(*run, rowUse);
      input = checkRunOf(*run);
    } else {
      input.source = inputs[r];
      input.failure = withoutInput(error, inputs[r]);
    }
    if (r < options.check.bold.size()) addBoldImage(input, options.check.bold[r]);
    runs.push_back(std::move(input));
  }
  warnOfEventTypesNotFound(kProgram, options.run, typesFound, err);
  warnOfRowsWinningNothing(kProgram, options.run, *settings, rowUse, err);

  return reportCheck(kProgram, runs, checking, options.check.reportPath, out, err);
}

}  // namespace console
