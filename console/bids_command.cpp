#include "console/bids_command.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "console/bids_dataset.h"
#include "console/bids_plan.h"
#include "console/check_command.h"
#include "console/export_command.h"
#include "console/file_identity.h"
#include "console/file_output.h"
#include "console/messages.h"
#include "console/native_path.h"
#include "console/run_inputs.h"
#include "export/bids_events.h"
#include "log/log_facts.h"
#include "stimloom_version.h"

namespace console {
namespace {

// A log as read for the plan: what the match takes, what it says of itself,
// and its events.
struct ReadLog {
  PlanLog plan;
  stimloom::LogFacts facts;
  std::optional<LoadedRun> run;
};

bool fileExists(const std::string& path) {
  std::error_code status;
  return std::filesystem::exists(nativePath(path), status);
}

std::string folderOf(const std::string& path) {
  const std::size_t slash = path.find_last_of("/\\");
  if (slash == std::string::npos) return ".";
  return slash == 0 ? path.substr(0, 1) : path.substr(0, slash);
}

// Reads `input` as a log: its events as the options time them, its facts, and
// the labels the options give in place of its own.
ReadLog readLog(const std::string& input, const Options& options, const RunSettings& settings, bool logZeroWithoutPulse,
                std::FILE* err) {
  ReadLog read;
  PlanLog& log = read.plan;
  log.log = input;
  std::string error;
  read.run = loadRun(input, options.run, settings, logZeroWithoutPulse, error);
  if (!read.run) {
    log.failure = error;
    return read;
  }
  const char* program = programName(options.program);
  for (const std::string& warning : read.run->warnings) say(err, "%s: warning: %s", program, warning.c_str());
  if (read.run->fromProtocol) {
    log.failure = input + ": a saved protocol, not a log: bids places logs by what they say of themselves";
    return read;
  }
  if (!read.run->keptNothing.empty()) {
    log.failure = read.run->keptNothing;
    return read;
  }
  read.facts = logFactsOfFile(input);
  log.subject = read.facts.subject;
  log.subjectFrom = read.facts.subjectFrom;
  log.task = read.facts.task;
  log.taskFrom = read.facts.taskFrom;
  log.written = read.facts.written;
  const BidsPlace& given = options.bids;
  if (!given.subject.empty()) {
    log.subject = given.subject;
    log.subjectFrom = "--subject";
  }
  if (!given.task.empty()) {
    log.task = given.task;
    log.taskFrom = "--task";
  }
  log.session = given.session;
  const stimloom::RunEvents& events = read.run->events;
  log.pulses = stimloom::pulsesFromZero(events, options.run.dummyVolumes);
  if (events.pulseCheck) {
    log.missingPulses = static_cast<std::int64_t>(events.pulseCheck->missing());
    if (events.pulseCheck->medianInterval) log.pulseInterval = *events.pulseCheck->medianInterval / 10000;
  }
  return read;
}

bool hasOpenRow(const std::vector<PlanRow>& rows) {
  return std::any_of(rows.begin(), rows.end(), [](const PlanRow& row) { return !matched(row.status); });
}

// dataset_description.json, when the dataset has none.
bool describeDataset(const std::string& root, const char* program, std::FILE* out, std::FILE* err) {
  const std::string path = joinPath(root, "dataset_description.json");
  if (fileExists(path)) return true;
  std::filesystem::path folder = std::filesystem::absolute(nativePath(root)).lexically_normal();
  if (!folder.has_filename()) folder = folder.parent_path();
  std::string error;
  if (!writeFileAtomically(path, stimloom::bidsDatasetDescription(folder.filename().string(), STIMLOOM_VERSION),
                           error)) {
    say(err, "%s: %s", program, error.c_str());
    return false;
  }
  say(out, "described the dataset -> %s", path.c_str());
  return true;
}

// The events file and its sidecar of a row, beside each other.
bool writeRow(const PlanRow& row, ReadLog& read, const Options& options, const RunSettings& settings, std::FILE* out,
              std::string& error) {
  const std::string sidecarPath = eventsSidecarOf(row.events);
  if (!prepareFolder(folderOf(row.events), error)) return false;
  const stimloom::DatasetSidecar inDataset{read.facts.softwareVersion};
  const LoadedRun& run = *read.run;
  if (!writeEventsFiles(run.events, row.events, sidecarPath, exportSettings(run, options.run, settings), &inDataset,
                        error)) {
    return false;
  }
  say(out, "exported %s: %s -> %s, %s", row.log.c_str(), bidsRunSummary(run).c_str(), row.events.c_str(),
      sidecarPath.c_str());
  say(out, "pulses of %s: %s", row.log.c_str(), stimloom::pulseSummary(run.events).c_str());
  return true;
}

// The rows of the logs given, and each row's log as read.
void planLogsGiven(const Options& options, const RunSettings& settings, const BidsDataset& dataset,
                   std::vector<PlanRow>& rows, std::vector<ReadLog>& logs, std::FILE* err) {
  const std::vector<std::string>& inputs = options.run.inputs;
  const auto earlier = earlierPathsOfTheSameFile(inputs);
  std::vector<PlanLog> planLogs;
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    if (earlier[i]) {
      ReadLog repeated;
      repeated.plan.log = inputs[i];
      repeated.plan.failure =
          inputs[i] + ": the same file as " + inputs[*earlier[i]] + ", given before it; give each log once";
      logs.push_back(std::move(repeated));
    } else {
      logs.push_back(readLog(inputs[i], options, settings, dataset.runs.empty(), err));
    }
    planLogs.push_back(logs.back().plan);
  }
  rows = planRuns(planLogs, dataset, options.bidsCommand.overwrite, fileExists);
}

// The rows of an edited plan, each checked again, and each row's log as read.
bool planRowsOfFile(const Options& options, const RunSettings& settings, const BidsDataset& dataset,
                    std::vector<PlanRow>& rows, std::vector<ReadLog>& logs, std::FILE* err, std::string& error) {
  const std::string& plan = options.bidsCommand.fromPlan;
  const auto text = readWholeFile(plan, error);
  const auto read = text ? readPlanTsv(*text, plan, folderOf(plan), error) : std::nullopt;
  if (!read) return false;
  if (read->empty()) {
    error = plan + ": holds no row below its header: nothing to write";
    return false;
  }
  // A log goes to one events file: of the rows that name one, a later row of the same log is refused.
  std::vector<std::string> writing;
  for (const PlanRow& row : *read) writing.push_back(row.events.empty() ? std::string() : row.log);
  const auto earlier = earlierPathsOfTheSameFile(writing);
  for (std::size_t r = 0; r < read->size(); ++r) {
    const PlanRow& row = (*read)[r];
    Options asRow = options;
    asRow.bids.subject = row.subject;
    asRow.bids.task = row.task;
    asRow.bids.session = row.session;
    if (earlier[r] && !writing[r].empty()) {
      ReadLog repeated;
      repeated.plan.log = row.log;
      repeated.plan.failure = "the same log as row " + std::to_string(*earlier[r] + 1) + " of the plan, which names " +
                              (*read)[*earlier[r]].events + "; a log goes to one events file";
      logs.push_back(std::move(repeated));
    } else {
      logs.push_back(readLog(row.log, asRow, settings, dataset.runs.empty(), err));
    }
    rows.push_back(recheckRow(row, logs.back().plan, dataset, options.bidsCommand.overwrite, fileExists));
  }
  return true;
}

// Two rows can name one events file only in an edited plan: the later is refused.
void refuseEventsFilesTakenTwice(std::vector<PlanRow>& rows) {
  std::map<std::string, std::string> claimed;
  for (PlanRow& row : rows) {
    if (!matched(row.status)) continue;
    const std::string key = std::filesystem::absolute(nativePath(row.events)).lexically_normal().string();
    if (const auto [earlier, added] = claimed.try_emplace(key, row.log); !added) {
      row.status = PlanStatus::kRefused;
      row.evidence = "its events file " + row.events + " is that of " + earlier->second + " too";
    }
  }
}

bool writes(const PlanRow& row) { return row.status == PlanStatus::kNew || row.status == PlanStatus::kReplaces; }

// Writes each row that is new or replaces, then checks the runs of a subject,
// session and task as one study. 1 when a write fails or a check finds an error.
int writeAndCheck(const std::vector<PlanRow>& rows, std::vector<ReadLog>& logs, const BidsDataset& dataset,
                  const Options& options, const RunSettings& settings, std::FILE* out, std::FILE* err) {
  const char* program = programName(options.program);
  int status = 0;
  // Each study's runs keyed by their images, in the dataset's order whatever the order of the logs given.
  std::map<std::tuple<std::string, std::string, std::string>, std::multimap<std::string, stimloom::CheckRun>> studies;
  bool describing = true;
  std::string error;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    const PlanRow& row = rows[r];
    if (!writes(row)) continue;
    if (!writeRow(row, logs[r], options, settings, out, error)) {
      say(err, "%s: not exported: %s: %s", program, row.log.c_str(), error.c_str());
      status = 1;
      continue;
    }
    // The dataset is described once a run is in it, and only then.
    if (describing && !describeDataset(options.bids.root, program, out, err)) status = 1;
    describing = false;
    // Behavioural events have no scans to be checked against.
    if (row.bold.empty()) continue;
    stimloom::CheckRun run = checkRunOf(*logs[r].run);
    if (const BoldRun* image = boldRunOf(dataset, row.bold)) addDatasetImage(run, *image);
    studies[{row.subject, row.session, row.task}].emplace(row.bold, std::move(run));
  }
  if (studies.empty() && !options.check.reportPath.empty()) {
    say(err, "%s: warning: no report is written: no run written has a BOLD image to be checked against", program);
  }
  NamedStudies named;
  for (auto& [place, byImage] : studies) {
    const auto& [subject, session, task] = place;
    named.emplace_back(studyName(subject, session, task), std::vector<stimloom::CheckRun>{});
    for (auto& [image, run] : byImage) named.back().second.push_back(std::move(run));
  }
  return std::max(status, checkStudies(program, named, checkOptions(options), options.check.reportPath, out, err));
}

// A plan made, with what it was made from: the settings, the dataset, and
// each row's log as read.
struct Planned {
  RunSettings settings;
  BidsDataset dataset;
  std::vector<PlanRow> rows;
  std::vector<ReadLog> logs;
};

// The plan of the logs given, or of --from-plan's rows checked again; its
// warnings said on `err`. Nothing, the reason said, when the dataset, the
// conditions file or the plan file cannot be read.
std::optional<Planned> planOf(const Options& options, std::FILE* err) {
  const char* program = programName(options.program);
  std::string error;
  auto settings = runSettings(options.run, error);
  auto dataset = settings ? readBidsDataset(options.bids.root, error) : std::nullopt;
  if (!dataset) {
    say(err, "%s: %s", program, error.c_str());
    return std::nullopt;
  }
  for (const std::string& warning : dataset->warnings) say(err, "%s: warning: %s", program, warning.c_str());
  Planned planned{std::move(*settings), std::move(*dataset), {}, {}};
  if (options.bidsCommand.fromPlan.empty()) {
    planLogsGiven(options, planned.settings, planned.dataset, planned.rows, planned.logs, err);
  } else if (!planRowsOfFile(options, planned.settings, planned.dataset, planned.rows, planned.logs, err, error)) {
    say(err, "%s: %s", program, error.c_str());
    return std::nullopt;
  }
  refuseEventsFilesTakenTwice(planned.rows);
  for (const PlanRow& row : planned.rows) {
    for (const std::string& warning : row.warnings) say(err, "%s: warning: %s", program, warning.c_str());
  }
  return planned;
}

}  // namespace

std::optional<std::vector<PlanRow>> bidsPlan(const Options& options, std::FILE* err) {
  std::optional<Planned> planned = planOf(options, err);
  if (!planned) return std::nullopt;
  return std::move(planned->rows);
}

int bidsRuns(const Options& options, std::FILE* out, std::FILE* err) {
  const char* program = programName(options.program);
  const BidsChoices& choices = options.bidsCommand;
  std::optional<Planned> planned = planOf(options, err);
  if (!planned) return 1;
  std::vector<PlanRow>& rows = planned->rows;
  for (const PlanRow& row : rows) say(out, "%s", planLine(row).c_str());
  const int status = hasOpenRow(rows) ? 1 : 0;
  std::string error;
  if (!choices.writePlan.empty()) {
    if (!prepareFolder(folderOf(choices.writePlan), error) ||
        !writeFileAtomically(choices.writePlan, planTsv(rows, folderOf(choices.writePlan)), error)) {
      say(err, "%s: the plan was not written: %s", program, error.c_str());
      return 1;
    }
    say(out, "planned %s -> %s", countOf(rows.size(), "log", "logs").c_str(), choices.writePlan.c_str());
    return status;
  }
  return std::max(status, writeAndCheck(rows, planned->logs, planned->dataset, options, planned->settings, out, err));
}

}  // namespace console
