#pragma once
// What a BIDS dataset's names and small files say, read from their text: a
// file name's entities, which JSON sidecars a BOLD image inherits, what a
// sidecar says of the scan, and a subject's scans table. No file is read
// here: console/bids_dataset.cpp reads them and hands their text in.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace console {

// A name's entities in order, each key and its value: "sub-01_task-x" ->
// {{"sub", "01"}, {"task", "x"}}.
using BidsEntities = std::vector<std::pair<std::string, std::string>>;

struct BidsName {
  BidsEntities entities;
  std::string suffix;     // eg "bold"
  std::string extension;  // from the first '.', eg ".nii.gz"; may be empty
};

// "sub-01_ses-2_task-x_run-1_bold.nii.gz" -> the entities sub, ses, task and
// run, the suffix "bold" and the extension ".nii.gz". Nothing for a name not
// of that shape: entities KEY-VALUE of letters and digits, separated by '_',
// then a suffix of letters and digits.
std::optional<BidsName> parseBidsName(std::string_view fileName);

// The value of `key`, or nothing.
const std::string* entityValue(const BidsEntities& entities, std::string_view key);

// "sub-01_task-x_run-1", as a file name begins.
std::string joinedEntities(const BidsEntities& entities);

// A sidecar that may apply to an image: its name's entities and how deep its
// folder lies (the dataset's root 0, a subject's folder 1, and so on).
struct SidecarCandidate {
  BidsEntities entities;
  std::size_t depth = 0;
};

// The places in `candidates` of those that apply to an image with these
// entities (their entities are among the image's), nearest first: the
// deepest folder first, then the one naming the most entities. Each key a
// sidecar holds comes from the first of them that holds it.
std::vector<std::size_t> inheritedSidecars(const std::vector<SidecarCandidate>& candidates, const BidsEntities& image);

// What a BOLD sidecar says of its scan. A key it does not hold is nothing.
struct BoldSidecar {
  std::optional<double> repetitionTime;        // RepetitionTime, seconds
  std::optional<std::string> acquisitionTime;  // AcquisitionTime, as written
  // Keys held with a value that cannot be used, each naming the sidecar,
  // eg "task-x_bold.json: RepetitionTime is \"2\", not a number of seconds above 0".
  std::vector<std::string> problems;
};

// Nothing, with `error` naming `name` and the place, when `text` is not a
// JSON object.
std::optional<BoldSidecar> parseBoldSidecar(std::string_view text, const std::string& name, std::string& error);

// A scans table's acq_time by filename (the path from the table's folder,
// eg "func/sub-01_task-x_bold.nii.gz"), in the table's order; a time of n/a
// is left out. Nothing, with `error` naming `name` and the line, when it has
// no filename or acq_time column or a row does not fit the header.
std::optional<std::vector<std::pair<std::string, std::string>>> parseScansTable(std::string_view text,
                                                                                const std::string& name,
                                                                                std::string& error);

}  // namespace console
