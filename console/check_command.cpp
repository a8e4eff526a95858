/*
 * Runs the check command in one of two ways. With a BIDS root, checkDataset reads the dataset,
 * groups its runs into studies by subject, session and task, and loads each run with datasetRun.
 * checkStudies then gives every study its own report page through finishCheck. Otherwise
 * checkedStudy loads each input, pairs BOLD images with inputs by position and checks them as one
 * study, and reportCheck prints the findings and writes the HTML report. The exit status is 1 when
 * the check has errors or a report cannot be written, and 0 otherwise.
 */
#include "console/check_command.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "console/bids_dataset.h"
#include "console/file_output.h"
#include "console/messages.h"
#include "console/native_path.h"
#include "console/nifti_file.h"
#include "console/run_inputs.h"
#include "design/check_report.h"
#include "design/study_check.h"
#include "log/log_facts.h"
#include "run/bids_events_run.h"

namespace console {
namespace {

// `error` without the "INPUT: " it begins with, as the finding names the input.
std::string withoutInput(const std::string& error, const std::string& input) {
  // Only an exact "INPUT: " prefix is removed: with input "a.log", "a.log: bad" becomes "bad".
  return error.starts_with(input + ": ") ? error.substr(input.size() + 2) : error;
}

}  // namespace

// Takes `run` by non-const reference because its warnings and events are moved out; callers should
// not rely on them afterwards.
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

void addDatasetImage(stimloom::CheckRun& input, const BoldRun& bold) {
  // An image error wins over everything else; an image with neither an error nor a volume count
  // leaves `bold` unset.
  if (!bold.error.empty()) {
    input.imageFailure = bold.error;
  } else if (bold.volumes) {
    stimloom::ScanImage image{bold.image, *bold.volumes, bold.tr, bold.timeUnit, {}};
    // The source of TR is kept only when it came from somewhere other than the image header.
    if (bold.tr && !bold.trFrom.starts_with("the header of ")) image.trFrom = bold.trFrom;
    input.bold = std::move(image);
  }
}

std::string studyName(const std::string& subject, const std::string& session, const std::string& task) {
  // ("01", "", "x") gives "sub-01_task-x"; with session "2" it gives "sub-01_ses-2_task-x".
  return "sub-" + subject + (session.empty() ? "" : "_ses-" + session) + "_task-" + task;
}

stimloom::CheckOptions checkOptions(const Options& options) {
  stimloom::CheckOptions checking;
  checking.tr = options.check.tr;
  checking.highPass = options.check.highPass;
  checking.vifLimit = options.check.vifLimit;
  checking.dummyVolumes = options.run.dummyVolumes;
  return checking;
}

namespace {

// finishCheck of a study checked already.
int reportCheck(const char* program, const std::vector<stimloom::CheckRun>& runs, const stimloom::StudyCheck& check,
                const stimloom::CheckOptions& checking, const std::string& reportPath, std::FILE* out, std::FILE* err) {
  for (const std::string& line : stimloom::checkLines(check)) say(out, "%s", line.c_str());
  // The findings are printed before any report is written; errors in the check give status 1.
  int status = check.hasErrors() ? 1 : 0;
  if (!reportPath.empty()) {
    std::string error;
    // A failed write returns 1 even for a clean check and skips the summary line.
    if (!writeFileAtomically(reportPath, stimloom::checkReportHtml(runs, check, checking), error)) {
      say(err, "%s: the report was not written: %s", program, error.c_str());
      return 1;
    }
    say(err, "%s: checked %s -> %s", program, countOf(runs.size(), "run", "runs").c_str(), reportPath.c_str());
  }
  return status;
}

}  // namespace

int finishCheck(const char* program, const std::vector<stimloom::CheckRun>& runs,
                const stimloom::CheckOptions& checking, const std::string& reportPath, std::FILE* out, std::FILE* err) {
  return reportCheck(program, runs, stimloom::checkStudy(runs, checking), checking, reportPath, out, err);
}

namespace {

// The trial types a refusal names at most.
constexpr std::size_t kTrialTypesNamed = 5;

// The page of the study `study` among `studies` checked in one call: `report`
// itself for one, else `report` with "_STUDY" before its extension.
std::string studyReportPath(const std::string& report, const std::string& study, std::size_t studies) {
  // One study or no report path leaves the path unchanged.
  if (report.empty() || studies <= 1) return report;
  const std::size_t dot = report.rfind('.');
  const std::size_t slash = report.find_last_of("/\\");
  // A dot before the last slash belongs to a folder: with two or more studies, "out/report.html"
  // becomes "out/report_sub-01_task-x.html" and "out.d/report" becomes
  // "out.d/report_sub-01_task-x".
  const bool extension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
  return extension ? report.substr(0, dot) + "_" + study + report.substr(dot) : report + "_" + study;
}

// "sub-01_ses-2_task-flanker": the study a run belongs to.
std::string studyOf(const BoldRun& run) { return studyName(run.subject, run.session, run.task); }

// A run of the dataset, read from its events file and its image's header.
stimloom::CheckRun datasetRun(const BoldRun& bold, const RunChoices& choices, const RunSettings& settings,
                              std::vector<stimloom::ConditionRowUse>& rowUse) {
  stimloom::CheckRun input;
  input.source = bold.eventsFile;
  // A copy, so that the conditions pointer can be set per call; it points into `settings`, which
  // must outlive the load.
  stimloom::RunOptions options = settings.options;
  options.conditions = settings.conditions ? &*settings.conditions : nullptr;
  std::string error;
  const auto text = readWholeFile(bold.eventsFile, error);
  // A failed read leaves `loaded` empty with `error` set, so both failures take the same path.
  auto loaded = text ? stimloom::runEventsOfBidsEvents(*text, options, bold.eventsFile, error) : std::nullopt;
  if (!loaded) {
    // "EVENTS:3: ..." becomes "line 3: ...", as the finding names the file.
    const std::string withLine = bold.eventsFile + ":";
    const std::size_t digits =
        error.starts_with(withLine) ? error.find_first_not_of("0123456789", withLine.size()) : std::string::npos;
    input.failure = digits != std::string::npos && digits > withLine.size() && error.compare(digits, 2, ": ") == 0
                        ? "line " + error.substr(withLine.size())
                        : withoutInput(error, bold.eventsFile);
  } else {
    LoadedRun run;
    run.input = bold.eventsFile;
    run.events = std::move(loaded->run);
    // Row use is recorded before the events are moved out of `run`.
    addRowUse(run, rowUse);
    input.warnings = std::move(run.events.warnings);
    input.notes = std::move(loaded->notes);
    // Only when the conditions dropped every event: with seven trial types, five are named, then
    // ", ...".
    if (run.events.events.empty() && run.events.leftOutByConditions > 0) {
      const std::vector<std::string>& types = run.events.codes;
      std::string named;
      for (std::size_t t = 0; t < types.size() && t < kTrialTypesNamed; ++t) named += (t == 0 ? "" : ", ") + types[t];
      if (types.size() > kTrialTypesNamed) named += ", ...";
      input.failure = "no row of " + choices.conditionsPath + " matches the trial type of any of its " +
                      countOf(run.events.leftOutByConditions, "event", "events") + " (" + named + ")";
    }
    input.events = std::move(run.events);
  }
  // The image is attached even when the events failed, so its findings are still reported.
  addDatasetImage(input, bold);
  return input;
}

// check --bids-root: every run with an events file, a study for each subject, session and task.
int checkDataset(const Options& options, const RunSettings& settings, const stimloom::CheckOptions& checking,
                 std::FILE* out, std::FILE* err) {
  const char* kProgram = programName(options.program);
  const BidsPlace& asked = options.bids;
  std::string error;
  const auto dataset = readBidsDataset(asked.root, error);
  if (!dataset) {
    say(err, "%s: %s", kProgram, error.c_str());
    return 1;
  }
  for (const std::string& warning : dataset->warnings) say(err, "%s: warning: %s", kProgram, warning.c_str());
  // The runs asked for, study by study, in the dataset's order.
  std::vector<std::vector<const BoldRun*>> studies;
  std::size_t chosen = 0;
  for (const BoldRun& run : dataset->runs) {
    // An empty label asked for matches every run; labels are compared with sameLabel.
    if ((!asked.subject.empty() && !stimloom::sameLabel(asked.subject, run.subject)) ||
        (!asked.session.empty() && !stimloom::sameLabel(asked.session, run.session)) ||
        (!asked.task.empty() && !stimloom::sameLabel(asked.task, run.task))) {
      continue;
    }
    ++chosen;
    std::error_code status;
    // The error_code overload makes an unreadable path count as missing instead of throwing.
    if (!std::filesystem::is_regular_file(nativePath(run.eventsFile), status)) {
      say(err, "%s: not checked: %s has no events file (%s)", kProgram, run.image.c_str(), run.eventsFile.c_str());
      continue;
    }
    // A new study starts only when a run's study differs from the previous one. A study whose runs
    // are not adjacent in the dataset's order would become two entries with the same name.
    if (studies.empty() || studyOf(*studies.back().front()) != studyOf(run)) studies.emplace_back();
    studies.back().push_back(&run);
  }
  if (studies.empty()) {
    std::string which;
    for (const auto& [entity, label] :
         {std::pair{"sub-", asked.subject}, std::pair{"ses-", asked.session}, std::pair{"task-", asked.task}}) {
      // Builds, for example, " of sub-01 task-x". The suffix is added when some runs matched but
      // none had an events file.
      if (!label.empty()) which += std::string(which.empty() ? " of " : " ") + entity + label;
    }
    say(err, "%s: nothing to check: %s holds no BOLD run%s%s", kProgram, asked.root.c_str(), which.c_str(),
        chosen == 0 ? "" : " with an events file beside it");
    return 1;
  }
  std::vector<stimloom::ConditionRowUse> rowUse;
  std::vector<std::vector<stimloom::CheckRun>> loaded;
  for (const auto& study : studies) {
    loaded.emplace_back();
    // rowUse collects across every study, so the following warning covers the whole dataset.
    for (const BoldRun* run : study) loaded.back().push_back(datasetRun(*run, options.run, settings, rowUse));
  }
  warnOfRowsWinningNothing(kProgram, options.run, settings, rowUse, err);
  NamedStudies named;
  for (std::size_t s = 0; s < studies.size(); ++s)
    named.emplace_back(studyOf(*studies[s].front()), std::move(loaded[s]));
  return checkStudies(kProgram, named, checking, options.check.reportPath, out, err);
}

}  // namespace

int checkStudies(const char* program, const NamedStudies& studies, const stimloom::CheckOptions& checking,
                 const std::string& reportPath, std::FILE* out, std::FILE* err) {
  int status = 0;
  for (const auto& [name, runs] : studies) {
    say(out, "%s: %s", name.c_str(), countOf(runs.size(), "run", "runs").c_str());
    const std::string page = studyReportPath(reportPath, name, studies.size());
    // Taking the maximum keeps any status of 1 from an earlier study.
    status = std::max(status, finishCheck(program, runs, checking, page, out, err));
  }
  return status;
}

std::optional<CheckedStudy> checkedStudy(const Options& options, std::FILE* err) {
  const char* kProgram = programName(options.program);
  std::string error;
  const auto settings = runSettings(options.run, error);
  // Invalid settings stop the check before any input is loaded.
  if (!settings) {
    say(err, "%s: %s", kProgram, error.c_str());
    return std::nullopt;
  }
  CheckedStudy study;
  study.checking = checkOptions(options);

  // Each run loaded once, a log without pulses from its own zero; one that
  // cannot be loaded stays in its place, so that the images keep theirs.
  std::vector<stimloom::CheckRun>& runs = study.runs;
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
    // Images pair with inputs by position: images beyond the inputs are ignored, and inputs beyond
    // the images get no image.
    if (r < options.check.bold.size()) {
      const std::string& image = options.check.bold[r];
      if (const auto header = readNiftiHeader(image, error)) {
        input.bold = stimloom::ScanImage{image, header->volumes(), header->repetitionSeconds(), header->timeUnit(), {}};
      } else {
        // A header that cannot be read is kept as the run's image failure, and the run stays in
        // the study.
        input.imageFailure = error;
      }
    }
    runs.push_back(std::move(input));
  }
  // These warnings run only after every input, because they sum over all of them.
  warnOfEventTypesNotFound(kProgram, options.run, typesFound, err);
  warnOfRowsWinningNothing(kProgram, options.run, *settings, rowUse, err);
  study.check = stimloom::checkStudy(runs, study.checking);
  return study;
}

int checkRuns(const Options& options, std::FILE* out, std::FILE* err) {
  const char* kProgram = programName(options.program);
  // A BIDS root takes the dataset path instead of checkedStudy.
  if (!options.bids.root.empty()) {
    std::string error;
    const auto settings = runSettings(options.run, error);
    if (!settings) {
      say(err, "%s: %s", kProgram, error.c_str());
      return 1;
    }
    return checkDataset(options, *settings, checkOptions(options), out, err);
  }
  const std::optional<CheckedStudy> study = checkedStudy(options, err);
  if (!study) return 1;
  // reportCheck is used directly, because checkedStudy has already run the study check.
  return reportCheck(kProgram, study->runs, study->check, study->checking, options.check.reportPath, out, err);
}

}  // namespace console
