#include "console/export_command.h"

#include <algorithm>
#include <exception>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "console/bids_dataset.h"
#include "console/file_identity.h"
#include "console/file_output.h"
#include "console/messages.h"
#include "console/run_inputs.h"
#include "export/bids_events.h"
#include "export/modulators.h"
#include "export/study_exports.h"

namespace console {
namespace {

// The files one run becomes, and where.
struct BidsFiles {
  std::string folder;
  std::string tsv;
  std::string json;
};

BidsFiles bidsFilesOf(const LoadedRun& run, const Options& options) {
  BidsFiles files;
  const BidsPlace& bids = options.bids;
  if (bids.root.empty()) {
    files.folder = outputFolder(run.input, options.run);
    files.tsv = joinPath(files.folder, run.stem + "_events.tsv");
    files.json = joinPath(files.folder, run.stem + "_events.json");
    return files;
  }
  files.tsv = datasetEventsFile(bids.root, bids.subject, bids.session, bids.task, bids.run, "func");
  const std::size_t slash = files.tsv.rfind('/');
  files.folder = files.tsv.substr(0, slash);
  files.json = eventsSidecarOf(files.tsv);
  return files;
}

// `claimed` holds the events files written so far, with their inputs: two
// runs of the same name into one folder would overwrite each other, so the
// later one fails.
bool writeBids(const LoadedRun& run, const Options& options, const RunSettings& settings,
               std::map<std::string, std::string>& claimed, std::FILE* out, std::string& error) {
  const BidsFiles files = bidsFilesOf(run, options);
  const auto [earlier, added] = claimed.try_emplace(files.tsv, run.input);
  if (!added) {
    error = run.input + ": its events file would replace that of " + earlier->second + " (both are " + files.tsv +
            "); give the runs different names or folders";
    return false;
  }
  const auto fail = [&] {
    error = run.input + ": " + error;
    return false;
  };
  if (!prepareFolder(files.folder, error)) return fail();
  if (!writeEventsFiles(run.events, files.tsv, files.json, exportSettings(run, options.run, settings), nullptr,
                        error)) {
    return fail();
  }
  const std::string summary =
      "exported " + run.input + ": " + bidsRunSummary(run) + " -> " + files.tsv + ", " + files.json;
  say(out, "%s", summary.c_str());
  if (!run.fromProtocol) say(out, "pulses of %s: %s", run.input.c_str(), stimloom::pulseSummary(run.events).c_str());
  return true;
}

}  // namespace

bool writeEventsFiles(const stimloom::RunEvents& run, const std::string& tsv, const std::string& json,
                      const stimloom::ExportSettings& recorded, const stimloom::DatasetSidecar* inDataset,
                      std::string& error) {
  // The sidecar is made before either file is written.
  const std::string sidecar = stimloom::bidsEventsJson(run, recorded, inDataset);
  const auto writeTsv = [&run](BlockWriter& file) {
    stimloom::writeBidsEventsTsv(run, [&file](std::string_view piece) { file.append(piece); });
  };
  return writeFileAtomically(tsv, writeTsv, error) && writeFileAtomically(json, sidecar, error);
}

namespace {

// ---- The study-wide formats ------------------------------------------------

// A run of the study as loaded. Its events are kept apart, in the list the
// writers take.
struct StudyRun {
  std::string input;
  std::string stem;
  std::string folder;       // where its own files go
  std::string layout;       // ", layout: ..." for a log, empty for a protocol
  std::string pulses;       // the pulse line for a log, empty for a protocol
  std::string notExported;  // "; not exported: ...", or empty
};

struct Study {
  const char* program = "";  // its messages begin with the program's name
  std::vector<StudyRun> runs;
  std::vector<stimloom::RunEvents> events;  // one per run
  std::vector<std::string> failed;          // the inputs that could not be read or timed
  std::vector<std::string> refused;         // the inputs of which the user's choices keep no event
};

// Every input read, its warnings and failures said on `err` as it comes.
Study loadStudy(const Options& options, const RunSettings& settings, std::FILE* err) {
  Study study;
  study.program = programName(options.program);
  forEachRun(
      study.program, options.run, settings, false, "exported", err,
      [&](LoadedRun& run, std::string&) {
        StudyRun loaded{run.input, run.stem, outputFolder(run.input, options.run), "", "", ""};
        if (!run.fromProtocol) {
          loaded.layout = ", layout: " + run.layout;
          loaded.pulses = "pulses of " + run.input + ": " + pulseSummary(run.events);
          loaded.notExported = typesNotExportedNote(run.events);
        }
        study.runs.push_back(std::move(loaded));
        study.events.push_back(std::move(run.events));
        return true;
      },
      &study.failed, &study.refused);
  return study;
}

std::string joined(const std::vector<std::string>& items) {
  std::string text;
  for (const std::string& item : items) text += (text.empty() ? "" : ", ") + item;
  return text;
}

// "5 events in 2 of 3 conditions (NOTE: rest)", the note naming the
// conditions without events, when there are any.
std::string eventsInConditions(std::size_t events, const std::vector<std::string>& empty, std::size_t conditions,
                               const char* note) {
  std::string text = countOf(events, "event", "events") + " in " + std::to_string(conditions - empty.size()) + " of " +
                     countOf(conditions, "condition", "conditions");
  if (!empty.empty()) text += " (" + std::string(note) + ": " + joined(empty) + ")";
  return text;
}

std::string beforeZeroNote(std::size_t count, const char* what) {
  return count == 0 ? "" : ", " + countOf(count, "event", "events") + " before zero " + what;
}

void printRunLines(const StudyRun& run, const std::string& summary, std::FILE* out) {
  say(out, "exported %s: %s", run.input.c_str(), summary.c_str());
  if (!run.pulses.empty()) say(out, "%s", run.pulses.c_str());
}

// False, with `error`, unless every file was written; `written` counts those that were.
bool writeFiles(const std::string& folder, const std::vector<stimloom::ExportFile>& files, std::size_t& written,
                std::string& error) {
  written = 0;
  if (!prepareFolder(folder, error)) return false;
  for (const stimloom::ExportFile& file : files) {
    if (!writeFileAtomically(joinPath(folder, file.name), file.bytes, error)) return false;
    ++written;
  }
  return true;
}

std::string pathsOf(const std::string& folder, const std::vector<stimloom::ExportFile>& files) {
  std::vector<std::string> paths;
  for (const stimloom::ExportFile& file : files) paths.push_back(joinPath(folder, file.name));
  return joined(paths);
}

// FSL's and SPM's files are per run, named by the run's stem: two runs of the
// same name into one folder would overwrite each other, so the later fails.
bool claimName(std::map<std::string, std::string>& claimed, const StudyRun& run, std::string& error) {
  const auto [found, added] = claimed.try_emplace(joinPath(run.folder, run.stem), run.input);
  if (added) return true;
  error = run.input + ": its files would replace those of " + found->second + " (both are " +
          joinPath(run.folder, run.stem) + "_*); give the runs different names or folders";
  return false;
}

int failRun(const Study& study, const std::string& error, std::FILE* err) {
  say(err, "%s: not exported: %s", study.program, error.c_str());
  return 1;
}

// One run's files, and what its summary line says of them.
struct RunOutput {
  std::vector<stimloom::ExportFile> files;
  std::string said;
};

// FSL's and SPM's files, run by run: each run's names claimed, its files made
// by `make` and written. A run that fails is named and fails only itself.
int exportEachRun(const Study& study, std::FILE* out, std::FILE* err,
                  const std::function<std::optional<RunOutput>(std::size_t run, std::string& error)>& make) {
  int status = study.failed.empty() && study.refused.empty() ? 0 : 1;
  std::map<std::string, std::string> claimed;
  for (std::size_t r = 0; r < study.runs.size(); ++r) {
    const StudyRun& run = study.runs[r];
    std::string error;
    if (!claimName(claimed, run, error)) {
      status = failRun(study, error, err);
      continue;
    }
    const std::optional<RunOutput> output = make(r, error);
    std::size_t written = 0;
    if (!output || !writeFiles(run.folder, output->files, written, error)) {
      status = failRun(study, run.input + ": " + error, err);
      continue;
    }
    printRunLines(run, output->said + run.layout + run.notExported + " -> " + pathsOf(run.folder, output->files), out);
  }
  return status;
}

// What a run holds that no file would: events no row of the conditions file
// maps, and (for FSL and AFNI) events before zero. Empty when it holds neither.
std::string leftOutNote(const stimloom::RunEvents& run, bool countBeforeZero) {
  std::vector<std::string> parts;
  if (run.leftOutByConditions > 0) parts.push_back(countOf(run.leftOutByConditions, "event", "events") + " left out");
  const auto beforeZero = static_cast<std::size_t>(std::count_if(
      run.events.begin(), run.events.end(), [&run](const stimloom::RunEvent& event) { return event.time < run.zero; }));
  if (countBeforeZero && beforeZero > 0) parts.push_back(countOf(beforeZero, "event", "events") + " before zero");
  return joined(parts);
}

// "in a condition of map.tsv", or nothing when each code is its own condition.
std::string ofConditionsFile(const Options& options) {
  return options.run.conditionsPath.empty() ? "" : " in a condition of " + options.run.conditionsPath;
}

// FSL and AFNI write a file for every condition of the call, so a run is left
// with no condition only when no run has an event from time zero on. Then
// each run is named and nothing is written.
bool refuseACallWithoutEvents(const Study& study, const Options& options, const char* format, std::FILE* err) {
  for (const stimloom::RunEvents& run : study.events) {
    if (std::any_of(run.events.begin(), run.events.end(),
                    [&run](const stimloom::RunEvent& event) { return event.time >= run.zero; })) {
      return false;
    }
  }
  for (std::size_t r = 0; r < study.runs.size(); ++r) {
    const std::string note = leftOutNote(study.events[r], true);
    failRun(study,
            study.runs[r].input + ": no run has an event" + ofConditionsFile(options) + " from time zero on" +
                (note.empty() ? "" : " (this run: " + note + ")") + ", so no " + format + " file is written",
            err);
  }
  return !study.runs.empty();
}

// FSL's and AFNI's files span the runs, so a run of which the user's choices
// keep no event means none is written.
bool refuseACallWithARunRefused(const Study& study, const Options& options, const char* format, std::FILE* err) {
  if (study.refused.empty()) return false;
  say(err, "%s: no %s file was written: the files span the runs, and the choices keep no event of %s of the %s (%s)",
      study.program, format, std::to_string(study.refused.size()).c_str(),
      countOf(options.run.inputs.size(), "run", "runs").c_str(), joined(study.refused).c_str());
  return true;
}

std::vector<std::string> inputsOf(const Study& study) {
  std::vector<std::string> inputs;
  for (const StudyRun& run : study.runs) inputs.push_back(run.input);
  return inputs;
}

void sayWarnings(const Study& study, const std::vector<std::string>& warnings, std::FILE* err) {
  for (const std::string& warning : warnings) say(err, "%s: warning: %s", study.program, warning.c_str());
}

int exportFsl(const Study& study, const stimloom::StudyConditions& conditions, const Options& options, std::FILE* out,
              std::FILE* err) {
  std::optional<stimloom::FslModulators> modulators;
  if (!options.modulators.empty()) {
    modulators = stimloom::fslModulators(study.events, inputsOf(study), conditions, options.modulators);
    sayWarnings(study, modulators->warnings, err);
  }
  return exportEachRun(study, out, err, [&](std::size_t r, std::string&) -> std::optional<RunOutput> {
    stimloom::FslRunFiles files =
        stimloom::fslRunFiles(study.events[r], conditions, study.runs[r].stem, modulators ? &*modulators : nullptr, r);
    std::size_t events = 0, beforeZero = 0;
    std::vector<std::string> empty;
    for (std::size_t c = 0; c < files.counts.size(); ++c) {
      events += files.counts[c].events;
      beforeZero += files.counts[c].beforeZero;
      if (files.counts[c].events == 0) empty.push_back(conditions.names[c]);
    }
    return RunOutput{std::move(files.files), eventsInConditions(events, empty, conditions.names.size(), "0 0 0") +
                                                 beforeZeroNote(beforeZero, "left out")};
  });
}

// SPM cannot take a file without a condition, so a run without events is not written.
int exportSpm(const Study& study, const stimloom::StudyConditions& conditions, const Options& options, std::FILE* out,
              std::FILE* err) {
  return exportEachRun(study, out, err, [&](std::size_t r, std::string& error) -> std::optional<RunOutput> {
    try {
      std::optional<stimloom::SpmModulators> modulators;
      if (!options.modulators.empty()) {
        modulators = stimloom::spmModulators(study.events[r], study.runs[r].input, options.modulators);
        sayWarnings(study, modulators->warnings, err);
      }
      stimloom::SpmRunFile file =
          stimloom::spmRunFile(study.events[r], conditions, study.runs[r].stem, modulators ? &*modulators : nullptr);
      if (file.written.empty()) {
        const std::string note = leftOutNote(study.events[r], false);
        error = "the run has no event" + ofConditionsFile(options) + (note.empty() ? "" : " (" + note + ")") +
                ", and SPM cannot take a file without a condition, so none is written";
        return std::nullopt;
      }
      return RunOutput{
          {std::move(file.file)},
          eventsInConditions(file.events, file.leftOut, conditions.names.size(), "left out, as they have no events") +
              beforeZeroNote(file.beforeZero, "kept")};
    } catch (const std::exception& refused) {
      error = refused.what();
      return std::nullopt;
    }
  });
}

// AFNI's files hold a line for every run, so none is written unless every
// run could be read.
int exportAfni(const Study& study, const stimloom::StudyConditions& conditions, const Options& options, std::FILE* out,
               std::FILE* err) {
  if (!study.failed.empty()) {
    const std::string message = "no AFNI file was written: each holds a line for every run, and " +
                                std::to_string(study.failed.size()) + " of the " +
                                countOf(options.run.inputs.size(), "run", "runs") + " could not be read (" +
                                joined(study.failed) + ")";
    say(err, "%s: %s", study.program, message.c_str());
    return 1;
  }
  const StudyRun& first = study.runs.front();
  const std::string prefix = options.prefix.empty() ? first.stem : options.prefix;
  std::optional<stimloom::AfniModulators> modulators;
  if (!options.modulators.empty()) {
    modulators = stimloom::afniModulators(study.events, inputsOf(study), conditions, options.modulators);
    sayWarnings(study, modulators->warnings, err);
  }
  const stimloom::AfniFiles files =
      stimloom::afniFiles(study.events, conditions, prefix, modulators ? &*modulators : nullptr);
  std::size_t written = 0;
  std::string error;
  if (!writeFiles(first.folder, files.files, written, error)) {
    return failRun(study,
                   joined(inputsOf(study)) + ": " + error + " (" + std::to_string(written) + " of " +
                       std::to_string(files.files.size()) + " AFNI files had been written)",
                   err);
  }
  for (std::size_t r = 0; r < study.runs.size(); ++r) {
    std::size_t events = 0, beforeZero = 0;
    std::vector<std::string> empty;
    for (std::size_t c = 0; c < conditions.names.size(); ++c) {
      events += files.counts[c][r].events;
      beforeZero += files.counts[c][r].beforeZero;
      if (files.counts[c][r].events == 0) empty.push_back(conditions.names[c]);
    }
    printRunLines(study.runs[r],
                  eventsInConditions(events, empty, conditions.names.size(), "*") +
                      beforeZeroNote(beforeZero, "left out") + study.runs[r].layout + study.runs[r].notExported +
                      " -> line " + std::to_string(r + 1) + " of each .1D file",
                  out);
  }
  for (std::size_t c = 0; c < conditions.names.size(); ++c) {
    std::size_t events = 0, beforeZero = 0, runsWithEvents = 0;
    for (const stimloom::ConditionCount& counted : files.counts[c]) {
      events += counted.events;
      beforeZero += counted.beforeZero;
      runsWithEvents += counted.events > 0 ? 1 : 0;
    }
    const std::string summary = "exported \"" + conditions.names[c] + "\": " + countOf(events, "event", "events") +
                                " in " + std::to_string(runsWithEvents) + " of " +
                                countOf(study.runs.size(), "run", "runs") + beforeZeroNote(beforeZero, "left out") +
                                " -> " + joinPath(first.folder, files.files[c].name);
    say(out, "%s", summary.c_str());
  }
  for (std::size_t f = conditions.names.size(); f + 1 < files.files.size(); ++f) {
    say(out, "exported modulators -> %s", joinPath(first.folder, files.files[f].name).c_str());
  }
  say(out, "listed %s -> %s", countOf(files.files.size() - 1, "AFNI file", "AFNI files").c_str(),
      joinPath(first.folder, files.files.back().name).c_str());
  return 0;
}

// Every input a file of its own.
int exportDistinctRuns(const Options& options, const RunSettings& settings, std::FILE* out, std::FILE* err) {
  const char* program = programName(options.program);
  if (options.format != ExportFormat::kBids) {
    const Study study = loadStudy(options, settings, err);
    const stimloom::StudyConditions conditions = stimloom::studyConditions(study.events);
    // Asked for modulators are checked against every run read before any file is written.
    if (const std::string refusal = stimloom::modulatorRefusal(study.events, options.modulators);
        !refusal.empty() && !study.runs.empty()) {
      say(err, "%s: --modulator: %s; nothing was exported", program, refusal.c_str());
      return 1;
    }
    switch (options.format) {
      case ExportFormat::kFsl:
        if (refuseACallWithARunRefused(study, options, "FSL", err)) return 1;
        return refuseACallWithoutEvents(study, options, "FSL", err) ? 1
                                                                    : exportFsl(study, conditions, options, out, err);
      case ExportFormat::kAfni:
        if (study.failed.empty() && refuseACallWithARunRefused(study, options, "AFNI", err)) return 1;
        if (study.failed.empty() && refuseACallWithoutEvents(study, options, "AFNI", err)) return 1;
        return exportAfni(study, conditions, options, out, err);
      default:
        return exportSpm(study, conditions, options, out, err);
    }
  }
  std::map<std::string, std::string> claimed;
  return forEachRun(program, options.run, settings, false, "exported", err, [&](LoadedRun& run, std::string& failure) {
    return writeBids(run, options, settings, claimed, out, failure);
  });
}

}  // namespace

stimloom::ExportSettings exportSettings(const LoadedRun& run, const RunChoices& choices, const RunSettings& settings) {
  stimloom::ExportSettings recorded;
  recorded.source = run.input;
  recorded.fromProtocol = run.fromProtocol;
  recorded.options = settings.options;
  recorded.options.conditions = settings.conditions ? &*settings.conditions : nullptr;
  recorded.pulseCode = choices.pulseCode;
  recorded.conditionsFile = choices.conditionsPath;
  return recorded;
}

std::string bidsRunSummary(const LoadedRun& run) {
  const stimloom::RunEvents& events = run.events;
  std::string summary = events.events.empty() ? "no events (a file of the header line only, which is valid BIDS)"
                                              : countOf(events.events.size(), "event", "events") + " in " +
                                                    countOf(events.conditions.size(), "condition", "conditions");
  if (events.leftOutByConditions > 0) {
    summary += ", " + countOf(events.leftOutByConditions, "event", "events") + " matching no condition left out";
  }
  if (!run.fromProtocol) summary += ", layout: " + run.layout;
  return summary + typesNotExportedNote(events);
}

int exportRuns(const Options& given, std::FILE* out, std::FILE* err) {
  const char* program = programName(given.program);
  std::string error;
  const auto settings = runSettings(given.run, error);
  if (!settings) {
    say(err, "%s: %s", program, error.c_str());
    return 1;
  }
  // A file given twice, by whatever paths, would be two runs: the later is
  // refused. AFNI's files hold a line for every run, so it writes none.
  Options options = given;
  options.run.inputs.clear();
  const std::vector<std::optional<std::size_t>> earlier = earlierPathsOfTheSameFile(given.run.inputs);
  for (std::size_t i = 0; i < earlier.size(); ++i) {
    const std::string& input = given.run.inputs[i];
    if (!earlier[i]) {
      options.run.inputs.push_back(input);
      continue;
    }
    say(err, "%s: not exported: %s: the same file as %s, given before it; give each run once", program, input.c_str(),
        given.run.inputs[*earlier[i]].c_str());
  }
  const bool repeated = options.run.inputs.size() < given.run.inputs.size();
  if (repeated && options.format == ExportFormat::kAfni) {
    say(err, "%s: no AFNI file was written: each holds a line for every run, and a file cannot be two runs", program);
    return 1;
  }
  return exportDistinctRuns(options, *settings, out, err) != 0 || repeated ? 1 : 0;
}

}  // namespace console
