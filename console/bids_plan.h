#pragma once
// Which log goes to which run of a BIDS dataset, as values: the match of logs
// to BOLD runs, and the plan that shows it, as people read it and as a TSV
// they can correct. No file is read or written here.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/bids_dataset.h"
#include "log/log_facts.h"

namespace console {

enum class PlanStatus { kNew, kReplaces, kExists, kUnmatched, kAmbiguous, kRefused };

// "new", "replaces", "exists", "unmatched", "ambiguous", "refused".
const char* statusName(PlanStatus status);
std::optional<PlanStatus> statusNamed(std::string_view name);
// A row that goes to a file: new, replaces or exists.
bool matched(PlanStatus status);

// What the match takes of a log.
struct PlanLog {
  std::string log;      // the path as given
  std::string subject;  // labels, letters and digits: the log's own, or those the options give
  std::string session;  // empty: none given
  std::string task;
  std::string subjectFrom;  // eg "its Subject column", "--subject"
  std::string taskFrom;
  std::optional<stimloom::LogWritten> written;
  std::optional<std::int64_t> pulses;   // from time zero on, after the dummy volumes; none without pulses
  std::int64_t missingPulses = 0;       // those the pulse check finds missing
  std::optional<double> pulseInterval;  // their median interval, seconds
  std::string failure;                  // why it cannot be read, naming it; empty when it can
};

struct PlanRow {
  std::string log;  // as given
  std::string subject;
  std::string session;
  std::string task;
  std::string run;
  std::string events;  // the events file it is written to; empty when none
  std::string bold;    // the BOLD image beside it; empty when none
  std::string evidence;
  PlanStatus status = PlanStatus::kUnmatched;
  std::vector<std::string> warnings;  // eg the pulses' shortfall, each naming the log
};

// How a log's pulses fit a run's volumes: exactly (the missing pulses
// counted), fewer (the log ended before the scan did), or not at all (more
// pulses than volumes, or an image that cannot be read).
enum class PulseFit { kNone, kExact, kFewer };
PulseFit pulseFit(const PlanLog& log, const BoldRun& run);

// Each log's row, in the order of `logs`. A log goes to a run of the same
// subject, task and session; see docs/bids.md for the rules. `eventsExist`
// says whether an events file is there already: it is then "exists", or
// "replaces" with `overwrite`. A dataset without BOLD runs takes each log's
// events in its subject's beh folder.
std::vector<PlanRow> planRuns(const std::vector<PlanLog>& logs, const BidsDataset& dataset, bool overwrite,
                              const std::function<bool(const std::string& path)>& eventsExist);

// The run of `dataset` whose image `image` names, by whatever path; none when it is none of them.
const BoldRun* boldRunOf(const BidsDataset& dataset, const std::string& image);

// A row of an edited plan checked again as it is written, against the log as
// it now reads (`log`) and the dataset: refused when the log cannot be read,
// its BOLD image is no run of the dataset, or its pulses now fit no run. A
// row without an events file keeps its status, or is refused when that says
// it would be written.
PlanRow recheckRow(PlanRow row, const PlanLog& log, const BidsDataset& dataset, bool overwrite,
                   const std::function<bool(const std::string& path)>& eventsExist);

// The row as one line for people: "new: LOG -> sub-01 task-x run-1: EVENTS beside BOLD (EVIDENCE)".
std::string planLine(const PlanRow& row);

// A plan's columns, in order: log, subject, session, task, run, events,
// bold, evidence and status.
inline constexpr std::size_t kPlanColumns = 9;
extern const std::array<const char*, kPlanColumns> kPlanColumnNames;

// A row's cells as a plan file holds them: its evidence with its control
// characters as pictures, no cell with a tab or a line end, and its paths
// relative to `planFolder` when they can be written so (as they are, without).
std::array<std::string, kPlanColumns> planCells(const PlanRow& row, const std::optional<std::string>& planFolder);

// The plan as a TSV: a header line, then a row per log (planCells).
std::string planTsv(const std::vector<PlanRow>& rows, const std::string& planFolder);

// The rows of a plan's text, its paths joined to `planFolder`, or nothing
// with `error` naming `planFile` and the line.
std::optional<std::vector<PlanRow>> readPlanTsv(std::string_view text, const std::string& planFile,
                                                const std::string& planFolder, std::string& error);

}  // namespace console
