/*
 * Turns the logs that were read (PlanLog) and a read dataset into plan rows, one per log and in
 * log order, and writes and reads those rows as a TSV plan. planRuns first settles the logs that
 * failed to read or lack a subject or task, and marks a settled row by setting its evidence, so an
 * empty evidence means the log still waits for a match. With no BOLD run in the dataset,
 * behaviourRows gives each waiting log a beh events file. Otherwise the waiting logs are grouped
 * by the subject, session and task of their candidate runs, and Matcher picks a run for each by
 * pulse count, or pairs logs and runs by time order. recheckRow checks a row read back from a plan
 * file against the current log and dataset.
 */
#include "console/bids_plan.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <map>
#include <tuple>

#include "console/native_path.h"
#include "console/run_inputs.h"
#include "util/control_pictures.h"
#include "util/readable_number.h"
#include "util/tab_cells.h"

namespace console {
namespace {

// Only ASCII letters are lowered; behaviourRows uses it so that labels differing only in case
// share one group.
std::string lowered(std::string_view text) {
  std::string low(text);
  for (char& c : low) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return low;
}

// Accepts both separators, so Windows and POSIX paths give the same last component.
std::string fileNameOf(const std::string& path) {
  const std::size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// For {"a", "b", "c"} this gives "a, b and c"; one item gives just that item, and none gives "".
std::string joined(const std::vector<std::string>& items, const char* last = " and ") {
  std::string text;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) text += i + 1 == items.size() ? last : ", ";
    text += items[i];
  }
  return text;
}

std::string counted(std::int64_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

// The tens check comes first, so 11, 12 and 13 take "th" (12 gives "12th", 113 gives "113th"),
// while 22 gives "22nd".
std::string ordinal(std::size_t n) {
  const std::size_t tens = n % 100;
  const char* suffix = tens >= 11 && tens <= 13 ? "th"
                       : n % 10 == 1            ? "st"
                       : n % 10 == 2            ? "nd"
                       : n % 10 == 3            ? "rd"
                                                : "th";
  return std::to_string(n) + suffix;
}

// "sub-01 ses-2 task-flanker"
std::string placeName(const std::string& subject, const std::string& session, const std::string& task) {
  return "sub-" + subject + (session.empty() ? "" : " ses-" + session) + " task-" + task;
}

// Why a log could not be read, without its name, which the row shows already.
std::string failureOf(const PlanLog& log) {
  const std::string named = log.log + ": ";
  return log.failure.starts_with(named) ? log.failure.substr(named.size()) : log.failure;
}

// For 250 pulses with 2 missing: "250 pulses from time zero on and 2 missing".
std::string pulsesText(const PlanLog& log) {
  if (!log.pulses) return "no pulses";
  std::string text = counted(*log.pulses, "pulse", "pulses") + " from time zero on";
  if (log.missingPulses > 0) text += " and " + std::to_string(log.missingPulses) + " missing";
  return text;
}

// What the pulses and the TRs say of a log and a run.
std::string fitEvidence(const PlanLog& log, const BoldRun& run) {
  std::string text =
      pulsesText(log) + ", " + counted(*run.volumes, "volume", "volumes") + " in " + fileNameOf(run.image);
  if (run.tr) text += "; TR " + stimloom::readableSeconds(*run.tr) + " s (" + run.trFrom + ")";
  if (log.pulseInterval) text += ", pulses every " + stimloom::readableSeconds(*log.pulseInterval) + " s";
  return text;
}

// For 240 pulses, 2 missing and 250 volumes: 242 counted, "(2 of them missing)", and "8 fewer than
// the 250 volumes". Callers use it only when counted is below volumes.
std::string shortfallWarning(const PlanLog& log, const BoldRun& run) {
  const std::int64_t counted = *log.pulses + log.missingPulses;
  return log.log + ": " + std::to_string(counted) + " pulses from time zero on" +
         (log.missingPulses > 0 ? " (" + std::to_string(log.missingPulses) + " of them missing)" : "") + ", " +
         std::to_string(*run.volumes - counted) + " fewer than the " + std::to_string(*run.volumes) + " volumes of " +
         run.image + ": the log ended before the scan did";
}

// eventsExist is supplied by the caller. An existing file becomes kReplaces only with overwrite,
// and kExists otherwise.
PlanStatus writtenStatus(const std::string& events, bool overwrite,
                         const std::function<bool(const std::string& path)>& eventsExist) {
  if (!eventsExist(events)) return PlanStatus::kNew;
  return overwrite ? PlanStatus::kReplaces : PlanStatus::kExists;
}

// A sidecar's AcquisitionTime is a time of day (hh:mm:ss), a scans table's a
// date and time (YYYY-MM-DDThh:mm:ss): where the runs of a group hold both,
// only their times of day can be compared.
bool dated(const BoldRun& run) { return run.acquisitionTime.find('T') != std::string::npos; }

// Everything after the first 'T'; a time without one is returned whole.
std::string timeOfDay(const std::string& time) {
  const std::size_t t = time.find('T');
  return t == std::string::npos ? time : time.substr(t + 1);
}

// A run's place in time within its subject, session and task: its run entity
// (by number when it is one), else its acquisition time, or only its time of
// day. Nothing when it has neither.
std::optional<std::pair<std::int64_t, std::string>> runOrder(const BoldRun& run, bool byEntity,
                                                             bool timesOfDay = false) {
  if (byEntity) {
    if (run.run.empty()) return std::nullopt;
    const bool number =
        run.run.size() < 18 && std::all_of(run.run.begin(), run.run.end(), [](char c) { return c >= '0' && c <= '9'; });
    return std::pair{number ? std::stoll(run.run) : -1, number ? "" : run.run};
  }
  if (run.acquisitionTime.empty()) return std::nullopt;
  return std::pair{std::int64_t{0}, timesOfDay ? timeOfDay(run.acquisitionTime) : run.acquisitionTime};
}

// Indices: logs into the PlanLog vector and its rows, runs into dataset.runs.
struct Group {
  std::vector<std::size_t> logs;
  std::vector<std::size_t> runs;  // in the dataset
};

// Writes its results into rows_ by log index. It holds references only, so the logs, dataset,
// eventsExist and rows must outlive it.
class Matcher {
 public:
  Matcher(const std::vector<PlanLog>& logs, const BidsDataset& dataset, bool overwrite,
          const std::function<bool(const std::string&)>& eventsExist, std::vector<PlanRow>& rows)
      : logs_(logs), dataset_(dataset), overwrite_(overwrite), eventsExist_(eventsExist), rows_(rows) {}

  void match(const Group& group) {
    std::vector<std::size_t> usable;
    for (const std::size_t r : group.runs) {
      // Runs whose header could not be read never fit, but noFit still reports their errors.
      if (dataset_.runs[r].error.empty() && dataset_.runs[r].volumes) usable.push_back(r);
    }
    // Each log's runs: those its pulses number exactly, else those they number fewer of.
    std::vector<std::vector<std::size_t>> fitting;
    std::vector<std::size_t> runsThatFit;
    for (const std::size_t l : group.logs) {
      std::vector<std::size_t> exact, fewer;
      for (const std::size_t r : usable) {
        const PulseFit fit = pulseFit(logs_[l], dataset_.runs[r]);
        if (fit == PulseFit::kExact) exact.push_back(r);
        if (fit == PulseFit::kFewer) fewer.push_back(r);
      }
      // Exact fits win: with 250 pulses and runs of 250 and 260 volumes, only the 250-volume run
      // counts, although 260 would take the log as fewer.
      fitting.push_back(exact.empty() ? fewer : exact);
      for (const std::size_t r : fitting.back()) {
        if (std::find(runsThatFit.begin(), runsThatFit.end(), r) == runsThatFit.end()) runsThatFit.push_back(r);
      }
    }
    // Pairing by time is tried only for several logs with exactly as many distinct fitting runs.
    // When it fails, each log is judged alone below.
    if (group.logs.size() > 1 && group.logs.size() == runsThatFit.size() &&
        pairInTimeOrder(group, runsThatFit, fitting)) {
      return;
    }
    for (std::size_t i = 0; i < group.logs.size(); ++i) {
      const std::size_t l = group.logs[i];
      PlanRow& row = rows_[l];
      const PlanLog& log = logs_[l];
      if (fitting[i].empty()) {
        row.status = PlanStatus::kUnmatched;
        row.evidence = noFit(log, group, usable);
        continue;
      }
      // A log without pulses fits every usable run exactly, so it lands here whenever more than
      // one run is usable.
      if (fitting[i].size() > 1) {
        std::vector<std::string> names;
        for (const std::size_t r : fitting[i]) names.push_back(fileNameOf(dataset_.runs[r].image));
        row.status = PlanStatus::kAmbiguous;
        row.evidence = (log.pulses ? pulsesText(log) + " fit each of " : "no pulses to tell apart ") + joined(names) +
                       "; " + orderSays(group, runsThatFit) + ": name its run in the plan";
        continue;
      }
      // Rivals are other logs whose only fit is the same run. The test is symmetric, so each of
      // them is also marked ambiguous, and no one gets the run.
      std::vector<std::string> rivals;
      for (std::size_t j = 0; j < group.logs.size(); ++j) {
        if (j != i && fitting[j].size() == 1 && fitting[j][0] == fitting[i][0])
          rivals.push_back(logs_[group.logs[j]].log);
      }
      if (!rivals.empty()) {
        row.status = PlanStatus::kAmbiguous;
        row.evidence = pulsesText(log) + " fit only " + fileNameOf(dataset_.runs[fitting[i][0]].image) +
                       ", as do those of " + joined(rivals) + ": name each log's run in the plan";
        continue;
      }
      place(l, dataset_.runs[fitting[i][0]], "");
    }
  }

 private:
  // The row's subject, session and task were already set to the run's spelling by planRuns; this
  // adds the run, the paths, the evidence and a status from whether the events file exists.
  void place(std::size_t l, const BoldRun& run, const std::string& more) {
    PlanRow& row = rows_[l];
    const PlanLog& log = logs_[l];
    row.run = run.run;
    row.events = run.eventsFile;
    row.bold = run.image;
    row.evidence = fitEvidence(log, run) + more;
    // Warns when the pulses, missing ones included, end before the run's volumes, the kFewer case.
    if (log.pulses && *log.pulses + log.missingPulses < *run.volumes)
      row.warnings.push_back(shortfallWarning(log, run));
    row.status = writtenStatus(run.eventsFile, overwrite_, eventsExist_);
  }

  // Why a log fits none of its subject's runs of the task: "252 pulses from
  // time zero on; the runs of sub-03 task-flanker have 238 and 250 volumes".
  std::string noFit(const PlanLog& log, const Group& group, const std::vector<std::size_t>& usable) {
    // group.runs is never empty, because planRuns makes a group only from a log with candidates,
    // so its first run names the place.
    const BoldRun& first = dataset_.runs[group.runs.front()];
    std::string text = pulsesText(log) + "; ";
    if (usable.empty()) {
      text += "no BOLD image of " + placeName(first.subject, first.session, first.task) + " can be read";
    } else {
      std::vector<std::string> volumes;
      for (const std::size_t r : usable) volumes.push_back(std::to_string(*dataset_.runs[r].volumes));
      text += (usable.size() == 1 ? "the run of " : "the runs of ") +
              placeName(first.subject, first.session, first.task) + (usable.size() == 1 ? " has " : " have ") +
              joined(volumes) + " volumes";
    }
    // Reports the error of every run in the group, including the unusable ones that were left out
    // of the volume list.
    for (const std::size_t r : group.runs) {
      if (!dataset_.runs[r].error.empty()) text += "; " + dataset_.runs[r].error;
    }
    return text;
  }

  // For 2 logs and 2 fitting runs: "2 logs for 2 runs that fit, and their order is not known".
  std::string orderSays(const Group& group, const std::vector<std::size_t>& runsThatFit) const {
    return countedLogs(group.logs.size()) + " for " +
           counted(static_cast<std::int64_t>(runsThatFit.size()), "run", "runs") + " that fit" +
           (group.logs.size() == runsThatFit.size() ? ", and their order is not known" : "");
  }

  static std::string countedLogs(std::size_t count) { return counted(static_cast<std::int64_t>(count), "log", "logs"); }

  // The logs by when they were written, the runs by their run entity, else
  // their acquisition time, when every one has it and no two share it, and
  // each log's pulses fit its run as well as they fit any (`fitting`, in the
  // order of the group's logs).
  bool pairInTimeOrder(const Group& group, std::vector<std::size_t> runs,
                       const std::vector<std::vector<std::size_t>>& fitting) {
    std::vector<std::size_t> logs = group.logs;
    for (const std::size_t l : logs) {
      if (!logs_[l].written) return false;
    }
    std::sort(logs.begin(), logs.end(),
              [this](std::size_t a, std::size_t b) { return *logs_[a].written < *logs_[b].written; });
    for (std::size_t i = 1; i < logs.size(); ++i) {
      // Two logs written at the same moment cannot be ordered, so no pairing is made.
      if (*logs_[logs[i]].written == *logs_[logs[i - 1]].written) return false;
    }
    const bool byEntity = std::all_of(runs.begin(), runs.end(),
                                      [this](std::size_t r) { return runOrder(dataset_.runs[r], true).has_value(); });
    const bool timesOfDay =
        !std::all_of(runs.begin(), runs.end(), [this](std::size_t r) { return dated(dataset_.runs[r]); });
    const auto order = [&](std::size_t r) { return runOrder(dataset_.runs[r], byEntity, timesOfDay); };
    for (const std::size_t r : runs) {
      if (!order(r)) return false;
    }
    std::sort(runs.begin(), runs.end(), [&](std::size_t a, std::size_t b) { return *order(a) < *order(b); });
    for (std::size_t i = 0; i < runs.size(); ++i) {
      // Two runs with the same order key cannot be told apart either.
      if (i > 0 && *order(runs[i]) == *order(runs[i - 1])) return false;
      // fitting follows the order of group.logs, not log indices, so the log's position has to be
      // found first.
      const auto at = std::find(group.logs.begin(), group.logs.end(), logs[i]) - group.logs.begin();
      const std::vector<std::size_t>& fits = fitting[static_cast<std::size_t>(at)];
      if (std::find(fits.begin(), fits.end(), runs[i]) == fits.end()) return false;
    }
    // place is called only after every check has passed, so a failed pairing leaves all rows
    // untouched for the per-log pass.
    for (std::size_t i = 0; i < logs.size(); ++i) {
      const BoldRun& run = dataset_.runs[runs[i]];
      place(logs[i], run,
            "; in time order: the " + ordinal(i + 1) + " of " + countedLogs(logs.size()) + " written (" +
                logs_[logs[i]].written->text() + "), the " + ordinal(i + 1) + " run by " +
                (byEntity ? "its run entity" : "AcquisitionTime " + run.acquisitionTime));
    }
    return true;
  }

  const std::vector<PlanLog>& logs_;
  const BidsDataset& dataset_;
  bool overwrite_;
  const std::function<bool(const std::string&)>& eventsExist_;
  std::vector<PlanRow>& rows_;
};

// The events of a study without BOLD images, where BIDS puts behavioural
// events; a subject, session and task with more than one log numbered in the
// order the logs were written.
std::vector<PlanRow> behaviourRows(const std::vector<PlanLog>& logs, const BidsDataset& dataset,
                                   std::vector<PlanRow> rows, bool overwrite,
                                   const std::function<bool(const std::string&)>& eventsExist) {
  std::map<std::tuple<std::string, std::string, std::string>, std::vector<std::size_t>> groups;
  for (std::size_t l = 0; l < logs.size(); ++l) {
    if (!rows[l].evidence.empty()) continue;  // refused, or without a label
    // The dataset's spelling of a matching subject replaces the log's; if several match, the last
    // one wins.
    for (const std::string& subject : dataset.subjects) {
      if (stimloom::sameLabel(subject, logs[l].subject)) rows[l].subject = subject;
    }
    groups[{lowered(rows[l].subject), lowered(rows[l].session), lowered(rows[l].task)}].push_back(l);
  }
  for (auto& [key, members] : groups) {
    // Logs with a written time come first, in time order; the stable sort keeps those without one
    // in input order after them.
    std::stable_sort(members.begin(), members.end(), [&logs](std::size_t a, std::size_t b) {
      const auto& x = logs[a].written;
      const auto& y = logs[b].written;
      return x && y ? *x < *y : x.has_value() && !y.has_value();
    });
    for (std::size_t i = 0; i < members.size(); ++i) {
      PlanRow& row = rows[members[i]];
      const PlanLog& log = logs[members[i]];
      // Only a group of several logs gets run numbers: three logs become runs 1, 2 and 3 in
      // written order, while a single log gets no run entity.
      if (members.size() > 1) row.run = std::to_string(i + 1);
      row.events = datasetEventsFile(dataset.root, row.subject, row.session, row.task, row.run, "beh");
      row.evidence = "the dataset has no BOLD run: behavioural events";
      if (members.size() > 1) {
        row.evidence += log.written ? "; run " + row.run + ": the " + ordinal(i + 1) + " of " +
                                          counted(static_cast<std::int64_t>(members.size()), "log", "logs") +
                                          " written (" + log.written->text() + ")"
                                    : "; run " + row.run + ": the log says not when it was written";
      }
      row.status = writtenStatus(row.events, overwrite, eventsExist);
    }
  }
  return rows;
}

// A TSV cell: tabs and line ends become spaces, so that a path stays one cell
// (the evidence shows its control characters as pictures before).
std::string cell(std::string text) {
  for (char& c : text) {
    if (c == '\t' || c == '\n' || c == '\r') c = ' ';
  }
  return text;
}

// Returns the path unchanged when it is empty, when making it absolute fails, or when no relative
// form exists. For example /data/ds/x.tsv from /data/plans gives ../ds/x.tsv.
std::string relativePath(const std::string& path, const std::string& folder) {
  if (path.empty()) return path;
  std::error_code status;
  const std::filesystem::path absolute = std::filesystem::absolute(nativePath(path), status);
  const std::filesystem::path base = std::filesystem::absolute(nativePath(folder.empty() ? "." : folder), status);
  if (status) return path;
  const std::filesystem::path relative = absolute.lexically_normal().lexically_relative(base.lexically_normal());
  return relative.empty() ? path : narrowGenericPath(relative);
}

// The comparison is only lexical, on absolute and normalized forms; links are not followed.
bool samePath(const std::string& a, const std::string& b) {
  std::error_code status;
  const auto x = std::filesystem::absolute(nativePath(a), status).lexically_normal();
  const auto y = std::filesystem::absolute(nativePath(b), status).lexically_normal();
  return !status && x == y;
}

// Whether `path` lies within `folder`, as their names say: "ds/../x" does not.
bool isWithin(const std::string& path, const std::string& folder) {
  std::error_code status;
  const auto inner = std::filesystem::absolute(nativePath(path), status).lexically_normal();
  const auto outer = std::filesystem::absolute(nativePath(folder), status).lexically_normal();
  if (status) return false;
  const auto relative = inner.lexically_relative(outer);
  // An empty result (no common root), a first component of ".." (outside) or "." (the folder
  // itself) all count as not within.
  return !relative.empty() && *relative.begin() != ".." && *relative.begin() != ".";
}

std::string resolvedPath(const std::string& path, const std::string& folder) {
  // Relative paths in a plan are taken from the plan's folder; empty and absolute paths are kept
  // as they are.
  if (path.empty() || std::filesystem::path(path).is_absolute()) return path;
  return joinPath(folder, path);
}

}  // namespace

const char* statusName(PlanStatus status) {
  switch (status) {
    case PlanStatus::kNew:
      return "new";
    case PlanStatus::kReplaces:
      return "replaces";
    case PlanStatus::kExists:
      return "exists";
    case PlanStatus::kUnmatched:
      return "unmatched";
    case PlanStatus::kAmbiguous:
      return "ambiguous";
    case PlanStatus::kRefused:
      return "refused";
  }
  // Reached only by values outside the named enumerators.
  return "refused";
}

// The inverse of statusName: it matches exactly and case-sensitively, and gives nothing for any
// other text.
std::optional<PlanStatus> statusNamed(std::string_view name) {
  for (const PlanStatus status : {PlanStatus::kNew, PlanStatus::kReplaces, PlanStatus::kExists, PlanStatus::kUnmatched,
                                  PlanStatus::kAmbiguous, PlanStatus::kRefused}) {
    if (name == statusName(status)) return status;
  }
  return std::nullopt;
}

// The three statuses of a row that names an events file to write.
bool matched(PlanStatus status) {
  return status == PlanStatus::kNew || status == PlanStatus::kReplaces || status == PlanStatus::kExists;
}

// With 250 volumes: 250 pulses, or 248 with 2 missing, fit exactly; 240 with none missing fit as
// fewer; 251 pulses, or 249 with 3 missing, do not fit. A log without pulses fits every readable
// run exactly.
PulseFit pulseFit(const PlanLog& log, const BoldRun& run) {
  if (!run.error.empty() || !run.volumes) return PulseFit::kNone;
  if (!log.pulses) return PulseFit::kExact;
  const std::int64_t volumes = *run.volumes;
  if (*log.pulses > volumes) return PulseFit::kNone;
  if (*log.pulses == volumes || *log.pulses + log.missingPulses == volumes) return PulseFit::kExact;
  return *log.pulses + log.missingPulses < volumes ? PulseFit::kFewer : PulseFit::kNone;
}

std::vector<PlanRow> planRuns(const std::vector<PlanLog>& logs, const BidsDataset& dataset, bool overwrite,
                              const std::function<bool(const std::string& path)>& eventsExist) {
  std::vector<PlanRow> rows(logs.size());
  for (std::size_t l = 0; l < logs.size(); ++l) {
    const PlanLog& log = logs[l];
    PlanRow& row = rows[l];
    row.log = log.log;
    row.subject = log.subject;
    row.session = log.session;
    row.task = log.task;
    // A row settled here gets evidence, and a non-empty evidence keeps it out of every later step.
    if (!log.failure.empty()) {
      row.status = PlanStatus::kRefused;
      row.evidence = failureOf(log);
    } else if (log.subject.empty()) {
      row.evidence = "neither its Subject column nor its file name gives a subject: give --subject";
    } else if (log.task.empty()) {
      row.evidence = "neither its file name nor its scenario gives a task: give --task";
    } else {
      // The row's evidence stays empty, which marks the log for matching.
      continue;
    }
  }
  // Without BOLD runs there is nothing to match, so every waiting log gets a behavioural events
  // file.
  if (dataset.runs.empty()) return behaviourRows(logs, dataset, std::move(rows), overwrite, eventsExist);

  std::map<std::tuple<std::string, std::string, std::string>, Group> groups;
  for (std::size_t l = 0; l < logs.size(); ++l) {
    const PlanLog& log = logs[l];
    PlanRow& row = rows[l];
    if (!row.evidence.empty()) continue;
    const bool known =
        std::any_of(dataset.subjects.begin(), dataset.subjects.end(),
                    [&log](const std::string& subject) { return stimloom::sameLabel(subject, log.subject); });
    if (!known) {
      row.evidence = "sub-" + log.subject + " (from " + log.subjectFrom + ") is not a subject of the dataset";
      continue;
    }
    std::vector<std::size_t> candidates;
    std::vector<std::string> tasks, sessions;
    for (std::size_t r = 0; r < dataset.runs.size(); ++r) {
      const BoldRun& run = dataset.runs[r];
      if (!stimloom::sameLabel(run.subject, log.subject)) continue;
      // Collects every task of the subject before the task filter, to name them when none matches.
      if (std::find(tasks.begin(), tasks.end(), "task-" + run.task) == tasks.end()) tasks.push_back("task-" + run.task);
      if (!stimloom::sameLabel(run.task, log.task)) continue;
      // The session filters only when the log gives one. Otherwise candidates from more than one
      // session are refused below.
      if (!log.session.empty() && !stimloom::sameLabel(run.session, log.session)) continue;
      candidates.push_back(r);
      const std::string session = run.session.empty() ? "no session" : "ses-" + run.session;
      if (std::find(sessions.begin(), sessions.end(), session) == sessions.end()) sessions.push_back(session);
    }
    if (candidates.empty()) {
      row.evidence = "sub-" + log.subject + " has no BOLD run of task-" + log.task + " (from " + log.taskFrom + ")" +
                     (log.session.empty() ? "" : " in ses-" + log.session) +
                     (tasks.empty() ? "" : "; its tasks: " + joined(tasks));
      continue;
    }
    if (sessions.size() > 1) {
      row.evidence = "sub-" + log.subject + " holds task-" + log.task + " in " + joined(sessions) + ": give --session";
      continue;
    }
    const BoldRun& first = dataset.runs[candidates.front()];
    // The row takes the dataset's spelling of the labels, and the group is keyed by it.
    row.subject = first.subject;
    row.session = first.session;
    row.task = first.task;
    Group& group = groups[{first.subject, first.session, first.task}];
    group.logs.push_back(l);
    // The group's runs are set from this log's candidates.
    group.runs = candidates;
  }
  Matcher matcher(logs, dataset, overwrite, eventsExist, rows);
  // Groups are matched in key order, and each one writes only the rows of its own logs.
  for (const auto& [key, group] : groups) matcher.match(group);
  return rows;
}

// An exact string match is tried first, then a lexical comparison of absolute paths.
const BoldRun* boldRunOf(const BidsDataset& dataset, const std::string& image) {
  for (const BoldRun& run : dataset.runs) {
    if (run.image == image || samePath(run.image, image)) return &run;
  }
  return nullptr;
}

PlanRow recheckRow(PlanRow row, const PlanLog& log, const BidsDataset& dataset, bool overwrite,
                   const std::function<bool(const std::string& path)>& eventsExist) {
  // The row is a copy; its warnings are worked out again from the current log and run.
  row.warnings.clear();
  const auto refuse = [&row](std::string why) {
    row.status = PlanStatus::kRefused;
    row.evidence = std::move(why);
    return row;
  };
  if (!log.failure.empty()) return refuse(failureOf(log));
  if (row.events.empty()) {
    // A row without an events file is kept as it is, unless its status claims a match.
    return matched(row.status) ? refuse("the row names no events file") : row;
  }
  if (!row.events.ends_with("_events.tsv")) return refuse(row.events + ": an events file's name ends in _events.tsv");
  // Writes are kept inside the dataset root; a path that is only the root itself, or leaves it
  // through "..", is refused.
  if (!isWithin(row.events, dataset.root)) {
    return refuse(row.events + " is not within the dataset " + dataset.root + ", the only folder a plan writes into");
  }
  if (!row.bold.empty()) {
    const BoldRun* run = boldRunOf(dataset, row.bold);
    if (run == nullptr) return refuse(row.bold + " is not a BOLD run of " + dataset.root);
    // The log's pulses are fitted again against the run the row names, so a changed log or image
    // cannot be written silently.
    if (pulseFit(log, *run) == PulseFit::kNone) {
      return refuse(
          "now fits no run: " + pulsesText(log) + ", " +
          (run->volumes ? counted(*run->volumes, "volume", "volumes") + " in " + fileNameOf(run->image) : run->error));
    }
    row.evidence = fitEvidence(log, *run) + "; as the plan says";
    if (log.pulses && *log.pulses + log.missingPulses < *run->volumes)
      row.warnings.push_back(shortfallWarning(log, *run));
  } else if (!dataset.runs.empty()) {
    return refuse("the row names no BOLD image: in a dataset with BOLD runs, events go beside their run");
  } else {
    row.evidence = "the dataset has no BOLD run: behavioural events, as the plan says";
  }
  row.status = writtenStatus(row.events, overwrite, eventsExist);
  return row;
}

// Unmatched, for example "unmatched: LOG (sub-01 task-x): WHY"; matched, "new: LOG -> sub-01
// task-x run-1: EVENTS beside IMAGE (EVIDENCE)".
std::string planLine(const PlanRow& row) {
  std::string place = placeName(row.subject, row.session, row.task) + (row.run.empty() ? "" : " run-" + row.run);
  if (!matched(row.status)) {
    const bool named = !row.subject.empty() && !row.task.empty();
    return std::string(statusName(row.status)) + ": " + row.log + (named ? " (" + place + ")" : "") + ": " +
           row.evidence;
  }
  return std::string(statusName(row.status)) + ": " + row.log + " -> " + place + ": " + row.events +
         (row.bold.empty() ? "" : " beside " + fileNameOf(row.bold)) + " (" + row.evidence + ")";
}

// The column order used by planCells and planTsv; readPlanTsv finds these names in the header in
// any order.
const std::array<const char*, kPlanColumns> kPlanColumnNames{"log",    "subject", "session",  "task",  "run",
                                                             "events", "bold",    "evidence", "status"};

// The log, events and bold paths are written relative to the plan's folder when one is given, so
// the plan can be moved together with the files it names.
std::array<std::string, kPlanColumns> planCells(const PlanRow& row, const std::optional<std::string>& planFolder) {
  const auto path = [&planFolder](const std::string& given) {
    return cell(planFolder ? relativePath(given, *planFolder) : given);
  };
  return {
      path(row.log),         cell(row.subject), cell(row.session), cell(row.task),
      cell(row.run),         path(row.events),  path(row.bold),    cell(stimloom::withControlPictures(row.evidence)),
      statusName(row.status)};
}

// The folder is always passed on, so every path in the file is relative; an empty folder means the
// current one.
std::string planTsv(const std::vector<PlanRow>& rows, const std::string& planFolder) {
  std::string text;
  for (const char* column : kPlanColumnNames) text += std::string(text.empty() ? "" : "\t") + column;
  text += '\n';
  for (const PlanRow& row : rows) {
    const auto cells = planCells(row, planFolder);
    for (std::size_t c = 0; c < cells.size(); ++c) text += (c == 0 ? "" : "\t") + cells[c];
    text += '\n';
  }
  return text;
}

std::optional<std::vector<PlanRow>> readPlanTsv(std::string_view text, const std::string& planFile,
                                                const std::string& planFolder, std::string& error) {
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);  // as an editor may save it
  std::vector<std::vector<std::string>> lines;
  std::vector<std::string_view> views;
  std::size_t start = 0;
  // Splits on '\n' and drops a '\r' before it. A final newline adds no empty line, because the
  // loop stops at the end of the text.
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    stimloom::splitTabCells(line, views);
    lines.emplace_back(views.begin(), views.end());
    start = end + 1;
  }
  // Each plan column's index in the header; extra header columns are allowed and ignored.
  std::array<std::size_t, kPlanColumns> place{};
  if (lines.empty()) {
    error = planFile + ": is empty; a plan begins with the header line " +
            joined({kPlanColumnNames.begin(), kPlanColumnNames.end()});
    return std::nullopt;
  }
  for (std::size_t c = 0; c < kPlanColumns; ++c) {
    const auto found = std::find(lines[0].begin(), lines[0].end(), kPlanColumnNames[c]);
    if (found == lines[0].end()) {
      error = planFile + ":1: the header has no column " + kPlanColumnNames[c];
      return std::nullopt;
    }
    place[c] = static_cast<std::size_t>(found - lines[0].begin());
  }
  std::vector<PlanRow> rows;
  for (std::size_t n = 1; n < lines.size(); ++n) {
    const std::vector<std::string>& cells = lines[n];
    // A blank line splits into one empty cell and is skipped.
    if (cells.size() == 1 && cells[0].empty()) continue;
    const std::string where = planFile + ":" + std::to_string(n + 1) + ": ";
    // Every row must have as many cells as the header, so that the column indices hold.
    if (cells.size() != lines[0].size()) {
      error = where + "has " + std::to_string(cells.size()) + " cells, the header " + std::to_string(lines[0].size());
      return std::nullopt;
    }
    PlanRow row;
    // Relative paths are taken from the plan's folder, the reverse of planCells.
    row.log = resolvedPath(cells[place[0]], planFolder);
    row.subject = cells[place[1]];
    row.session = cells[place[2]];
    row.task = cells[place[3]];
    row.run = cells[place[4]];
    row.events = resolvedPath(cells[place[5]], planFolder);
    row.bold = resolvedPath(cells[place[6]], planFolder);
    row.evidence = cells[place[7]];
    const auto status = statusNamed(cells[place[8]]);
    if (!status) {
      error = where + "the status \"" + cells[place[8]] +
              "\" is none of new, replaces, exists, unmatched, ambiguous and refused";
      return std::nullopt;
    }
    // The raw cell is tested, because resolvedPath leaves an empty path empty.
    if (cells[place[0]].empty()) {
      error = where + "names no log";
      return std::nullopt;
    }
    // The labels name files and the report's pages: letters and digits only.
    for (const auto& [column, label] : {std::pair{"subject", &row.subject}, std::pair{"session", &row.session},
                                        std::pair{"task", &row.task}, std::pair{"run", &row.run}}) {
      // bidsLabel must leave the label unchanged, so any character it would change or drop refuses
      // the whole plan.
      if (stimloom::bidsLabel(*label) != *label) {
        error = where + "the " + column + " \"" + stimloom::withControlPictures(*label) +
                "\" is not a label of letters and digits only";
        return std::nullopt;
      }
    }
    row.status = *status;
    rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace console
