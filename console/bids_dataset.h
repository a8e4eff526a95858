#pragma once
// The BOLD runs of a BIDS dataset, as read from its folders, its images'
// headers and their sidecars.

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
  std::string trFrom;
  std::string acquisitionTime;  // as written (sidecar, else the subject's _scans.tsv), empty when unknown
  std::string acquisitionFrom;
  std::string error;  // why the image cannot be used, naming the file; empty when it can
};

struct BidsDataset {
  std::string root;
  std::vector<std::string> subjects;  // every sub-* folder's label, sorted
  std::vector<BoldRun> runs;          // sorted by subject, session, task, run, then name
  std::vector<std::string> warnings;
};

// Nothing, with `error`, when `root` is not a folder that can be read.
std::optional<BidsDataset> readBidsDataset(const std::string& root, std::string& error);

}  // namespace console
