#pragma once
// A BIDS dataset read as runs: every sub-*/[ses-*/]func/*_bold.nii[.gz], its
// entities, its volumes and TR, when it was acquired, and where its events
// file goes. The echoes of a multi-echo run are one run. What the sidecars
// and scans tables say is read by console/bids_sidecar.h.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace console {

struct BoldRun {
  std::string image;    // path of the BOLD image (the first echo's for a multi-echo run), root joined in front
  std::string subject;  // labels without the "sub-"/"ses-"/"task-" prefix, as spelled in the file name
  std::string session;  // empty when none
  std::string task;
  std::string run;                                            // the run entity's value, empty when none
  std::vector<std::pair<std::string, std::string>> entities;  // every entity of the name in order, echo dropped
  std::string eventsFile;  // path of its events file: same folder, same entities (echo dropped), "_events.tsv"
  std::optional<std::int64_t> volumes;  // from the header; empty when the header cannot be read (see error)
  std::optional<double> tr;             // seconds
  std::string trFrom;               // eg "RepetitionTime in sub-01/func/sub-01_task-x_bold.json", "the header of IMAGE"
  std::string acquisitionTime;      // as written (sidecar, else the subject's _scans.tsv), empty when unknown
  std::string acquisitionFrom;      // where it came from, eg "acq_time in sub-01/sub-01_scans.tsv"
  std::string error;                // why the image cannot be used, naming the file; empty when it can
  std::string timeUnit;             // the header's unit of time, eg "s", "ms", "unset"; empty without a header
  std::vector<std::string> echoes;  // a multi-echo run's images, in echo order; empty for one image
};

struct BidsDataset {
  std::string root;
  std::vector<std::string> subjects;  // every sub-* folder's label, sorted
  std::vector<BoldRun> runs;          // sorted by subject, session, task, run, then name
  std::vector<std::string> warnings;  // eg an unreadable sidecar, naming the file
};

// Nothing, with `error`, when `root` is not a readable folder.
std::optional<BidsDataset> readBidsDataset(const std::string& root, std::string& error);

// Where a run's events go in the dataset `root`, without a BOLD image to put
// them beside: ROOT/sub-S[/ses-X]/DATATYPE/sub-S[_ses-X]_task-T[_run-N]_events.tsv.
std::string datasetEventsFile(const std::string& root, const std::string& subject, const std::string& session,
                              const std::string& task, const std::string& run, const char* datatype);

// The sidecar beside an events file: X_events.tsv -> X_events.json.
std::string eventsSidecarOf(const std::string& eventsFile);

}  // namespace console
