/*
 * Walks a BIDS dataset from its root through each sub-* folder, any ses-* folders and their func
 * folders, turning each BOLD image, or each set of echo images that share every other entity, into
 * one BoldRun. DatasetReader keeps candidates_ as a stack: each folder level pushes its
 * *_bold.json sidecars before going deeper and truncates back to its saved size afterwards, so a
 * run sees only the sidecars of its own folder and the folders above it. TR and acquisition time
 * come from those sidecars first. TR then falls back to the NIfTI header, and acquisition time to
 * the scans tables. Folders, sidecars and tables that cannot be read become warnings rather than
 * failures, and readBidsDataset sorts the subjects and runs at the end.
 */
#include "console/bids_dataset.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <system_error>

#include "console/bids_sidecar.h"
#include "console/file_output.h"
#include "console/native_path.h"
#include "console/nifti_file.h"
#include "console/run_inputs.h"
#include "util/readable_number.h"

namespace console {
namespace {

namespace fs = std::filesystem;

// Two TRs are one when they differ by at most this part: a header stores its
// TR as a 32-bit float.
constexpr double kSameTr = 1e-3;

// One listed name. folder stays false when the directory test fails, because that error is
// discarded.
struct Entry {
  std::string name;
  bool folder = false;
};

// A folder's entries, sorted by name; empty when it cannot be listed.
std::vector<Entry> entriesOf(const std::string& folder, std::error_code& status) {
  std::vector<Entry> entries;
  // A failure while iterating sets status and ends the loop; every caller checks status before it
  // uses the list.
  fs::directory_iterator it(nativePath(folder), status);
  for (; !status && it != fs::directory_iterator(); it.increment(status)) {
    std::error_code kind;
    // The directory test has its own error code, so one broken entry counts as a file instead of
    // stopping the listing.
    entries.push_back({narrowPath(it->path().filename()), it->is_directory(kind)});
  }
  // The iterator's order is unspecified, so sorting makes the warnings and the run order the same
  // on every listing.
  std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
  return entries;
}

// "1" < "2" < "10": labels of digits by their number, others as text.
bool labelBefore(const std::string& a, const std::string& b) {
  const auto digits = [](const std::string& text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  if (digits(a) && digits(b)) {
    // Leading zeros are dropped before comparing. An all-zero label such as "000" has no non-zero
    // digit, and std::min turns npos into the size, which leaves an empty view.
    const std::string_view x = std::string_view(a).substr(std::min(a.find_first_not_of('0'), a.size()));
    const std::string_view y = std::string_view(b).substr(std::min(b.find_first_not_of('0'), b.size()));
    // The shorter digit string is the smaller number: with "9" and "010", the stripped "9" is
    // shorter than "10", so "9" comes first.
    if (x.size() != y.size()) return x.size() < y.size();
    if (x != y) return x < y;
  }
  // Equal numbers such as "007" and "7", and any label that is not all digits, fall back to byte
  // order, so the order is still total.
  return a < b;
}

bool isBoldImage(const BidsName& name) {
  return name.suffix == "bold" && (name.extension == ".nii" || name.extension == ".nii.gz");
}

// A folder's sidecars of BOLD images: *_bold.json.
void addSidecars(const std::vector<Entry>& entries, const std::string& relative, std::size_t depth,
                 std::vector<SidecarCandidate>& candidates, std::vector<std::string>& paths) {
  // Each sidecar is pushed at the same index in candidates and paths, and the two vectors must
  // stay parallel; depth is the folder level handed to inheritedSidecars.
  for (const Entry& entry : entries) {
    if (entry.folder) continue;
    const auto name = parseBidsName(entry.name);
    if (!name || name->suffix != "bold" || name->extension != ".json") continue;
    candidates.push_back({name->entities, depth});
    paths.push_back(joinPath(relative, entry.name));
  }
}

// One image of a func folder, before the echoes of a run are put together.
struct Image {
  std::string relative;  // from the root, eg "sub-01/func/sub-01_task-x_echo-1_bold.nii.gz"
  std::string fileName;
  BidsName name;
  // Every entity except echo, in name order; joined, it is the key that puts the echoes of one run
  // together.
  BidsEntities withoutEcho;
  // Empty when the name has no echo entity.
  std::string echo;
};

// Where a session's scans, and the folder its func folder lies in, are.
struct Place {
  std::string subject;
  // Empty for scans that lie directly under the subject folder.
  std::string session;
  std::string relative;  // the subject's or session's folder from the root
};

// Fills the dataset it is given. readRoot must run before any readSubject, so that the root's
// sidecars stay at the bottom of the candidate stack.
class DatasetReader {
 public:
  explicit DatasetReader(BidsDataset& dataset) : dataset_(dataset) {}

  void readSubject(const std::string& folderName) {
    // The caller passes only "sub-" names longer than four characters; the label is everything
    // after the prefix. It is recorded even if the folder later cannot be read.
    const std::string subject = folderName.substr(4);
    dataset_.subjects.push_back(subject);
    std::error_code status;
    const std::vector<Entry> entries = entriesOf(path(folderName), status);
    if (status) {
      dataset_.warnings.push_back(path(folderName) + ": cannot be read (" + status.message() + ")");
      return;
    }
    // Saved so that this subject's sidecars are dropped after it, and the next subject does not
    // inherit them.
    const std::size_t rootSidecars = candidates_.size();
    addSidecars(entries, folderName, 1, candidates_, candidatePaths_);
    // Levels: root 0, subject 1, and the subject's func folder 2. A session folder is 2 and its
    // func folder 3.
    readPlace({subject, "", folderName}, entries, 2);
    for (const Entry& entry : entries) {
      // A folder named exactly "ses-" has no label and is skipped.
      if (!entry.folder || !entry.name.starts_with("ses-") || entry.name.size() == 4) continue;
      const std::string relative = joinPath(folderName, entry.name);
      const std::vector<Entry> sessionEntries = entriesOf(path(relative), status);
      if (status) {
        dataset_.warnings.push_back(path(relative) + ": cannot be read (" + status.message() + ")");
        continue;
      }
      const std::size_t subjectSidecars = candidates_.size();
      addSidecars(sessionEntries, relative, 2, candidates_, candidatePaths_);
      readPlace({subject, entry.name.substr(4), relative}, sessionEntries, 3);
      // Drops this session's sidecars before the next session is read.
      dropSidecarsFrom(subjectSidecars);
    }
    dropSidecarsFrom(rootSidecars);
  }

  void readRoot(const std::vector<Entry>& entries) { addSidecars(entries, "", 0, candidates_, candidatePaths_); }

 private:
  std::string path(const std::string& relative) const { return joinPath(dataset_.root, relative); }

  // Truncates both parallel vectors to the same length.
  void dropSidecarsFrom(std::size_t count) {
    candidates_.resize(count);
    candidatePaths_.resize(count);
  }

  // The func folder of a subject or session: its images, a run for each
  // image or each set of echoes.
  void readPlace(const Place& place, const std::vector<Entry>& entries, std::size_t funcDepth) {
    // Only a folder named exactly "func" is read; other datatype folders are ignored.
    const bool hasFunc =
        std::any_of(entries.begin(), entries.end(), [](const Entry& e) { return e.folder && e.name == "func"; });
    if (!hasFunc) return;
    const std::string func = joinPath(place.relative, "func");
    std::error_code status;
    const std::vector<Entry> files = entriesOf(path(func), status);
    if (status) {
      dataset_.warnings.push_back(path(func) + ": cannot be read (" + status.message() + ")");
      return;
    }
    const std::size_t placeSidecars = candidates_.size();
    addSidecars(files, func, funcDepth, candidates_, candidatePaths_);
    // The map also orders the runs by their key before addRun appends them; readBidsDataset
    // re-sorts them later.
    std::map<std::string, std::vector<Image>> runs;  // by the name without its echo
    for (const Entry& entry : files) {
      if (entry.folder) continue;
      auto name = parseBidsName(entry.name);
      // Only files that look like BOLD images can raise a warning; every other file in func is
      // passed over silently.
      const bool image = entry.name.ends_with("_bold.nii") || entry.name.ends_with("_bold.nii.gz");
      if (!image) continue;
      const std::string relative = joinPath(func, entry.name);
      if (!name || !isBoldImage(*name)) {
        dataset_.warnings.push_back(path(relative) +
                                    ": not read as a run: its name is not KEY-VALUE entities joined by '_'");
        continue;
      }
      const std::string* subject = entityValue(name->entities, "sub");
      const std::string* session = entityValue(name->entities, "ses");
      const std::string* task = entityValue(name->entities, "task");
      std::string why;
      // Labels are compared as exact strings, so "sub-01" in a folder "sub-1" is refused.
      if (subject == nullptr || *subject != place.subject) {
        why = "its name does not begin with sub-" + place.subject + ", as its folder does";
      } else if ((session == nullptr ? std::string() : *session) != place.session) {
        why = place.session.empty() ? "its name has a session, but its folder is in none"
                                    : "its name does not have ses-" + place.session + ", as its folder does";
      } else if (task == nullptr) {
        why = "its name has no task entity";
      }
      if (!why.empty()) {
        dataset_.warnings.push_back(path(relative) + ": not read as a run: " + why);
        continue;
      }
      Image found{relative, entry.name, *name, {}, {}};
      for (const auto& entity : name->entities) {
        if (entity.first == "echo") {
          found.echo = entity.second;
        } else {
          found.withoutEcho.push_back(entity);
        }
      }
      runs[joinedEntities(found.withoutEcho)].push_back(std::move(found));
    }
    for (auto& [key, images] : runs) {
      // Orders echoes by number: "2" comes before "10". An image without an echo has an empty
      // label, which sorts before any echo number.
      std::stable_sort(images.begin(), images.end(),
                       [](const Image& a, const Image& b) { return labelBefore(a.echo, b.echo); });
      addRun(place, func, images);
    }
    dropSidecarsFrom(placeSidecars);
  }

  // images is never empty, and its first element, the lowest echo, stands for the run. The task
  // entity exists because readPlace skipped images without one.
  void addRun(const Place& place, const std::string& func, const std::vector<Image>& images) {
    const Image& first = images.front();
    BoldRun run;
    run.image = path(first.relative);
    run.subject = place.subject;
    run.session = place.session;
    run.task = *entityValue(first.withoutEcho, "task");
    if (const std::string* number = entityValue(first.withoutEcho, "run")) run.run = *number;
    run.entities = first.withoutEcho;
    // For sub-01_task-x_echo-1_bold.nii.gz this gives sub-01_task-x_events.tsv in the same func
    // folder.
    run.eventsFile = path(joinPath(func, joinedEntities(first.withoutEcho) + "_events.tsv"));
    // A single image without an echo entity leaves echoes empty; a lone image that has an echo
    // entity is still listed.
    if (images.size() > 1 || !first.echo.empty()) {
      for (const Image& echo : images) run.echoes.push_back(path(echo.relative));
    }
    std::string error;
    std::optional<double> headerTr;
    // A header that cannot be read sets error, but the run is still added, with no volumes.
    if (const auto header = readNiftiHeader(run.image, error)) {
      run.volumes = header->volumes();
      headerTr = header->repetitionSeconds();
      run.timeUnit = header->timeUnit();
    } else {
      run.error = error;
    }
    // Each key from the nearest sidecar that holds it.
    for (const std::size_t c : inheritedSidecars(candidates_, first.name.entities)) {
      const BoldSidecar* sidecar = sidecarAt(candidatePaths_[c]);
      if (sidecar == nullptr) continue;
      // The first candidate that gives a key wins; later candidates are not asked for that key
      // again.
      if (!run.tr && sidecar->repetitionTime) {
        run.tr = sidecar->repetitionTime;
        run.trFrom = "RepetitionTime in " + candidatePaths_[c];
      }
      if (run.acquisitionTime.empty() && sidecar->acquisitionTime && !sidecar->acquisitionTime->empty()) {
        run.acquisitionTime = *sidecar->acquisitionTime;
        run.acquisitionFrom = "AcquisitionTime in " + candidatePaths_[c];
      }
    }
    // The tolerance is relative to the sidecar's TR. With 2 s the limit is 0.002 s: a header of
    // 2.0015 s passes, while 2.01 s is warned about and the sidecar's TR is kept.
    if (run.tr && headerTr && std::fabs(*headerTr - *run.tr) > kSameTr * *run.tr) {
      dataset_.warnings.push_back(run.image + ": its header's TR, " + stimloom::readableSeconds(*headerTr) + " s" +
                                  ", is not the " + run.trFrom + ", " + stimloom::readableSeconds(*run.tr) + " s" +
                                  ", which is taken");
    }
    // The header's TR is used only when no sidecar gives one.
    if (!run.tr && headerTr) {
      run.tr = headerTr;
      run.trFrom = "the header of " + run.image;
    }
    // Scans tables are consulted only when no sidecar gives a non-empty AcquisitionTime.
    if (run.acquisitionTime.empty()) acquisitionFromScans(place, first, run);
    dataset_.runs.push_back(std::move(run));
  }

  // The acq_time of the run's first image in the session's scans table, else in the subject's.
  void acquisitionFromScans(const Place& place, const Image& image, BoldRun& run) {
    // Each table names the image relative to its own folder: in a session, the session's table
    // lists "func/X" and then the subject's table lists "ses-2/func/X". The first matching row
    // wins.
    const std::string subjectFolder = "sub-" + place.subject;
    std::vector<std::pair<std::string, std::string>> tables;  // the table, and the image's name in it
    if (!place.session.empty()) {
      tables.emplace_back(joinPath(place.relative, subjectFolder + "_ses-" + place.session + "_scans.tsv"),
                          "func/" + image.fileName);
      tables.emplace_back(joinPath(subjectFolder, subjectFolder + "_scans.tsv"),
                          "ses-" + place.session + "/func/" + image.fileName);
    } else {
      tables.emplace_back(joinPath(subjectFolder, subjectFolder + "_scans.tsv"), "func/" + image.fileName);
    }
    for (const auto& [table, fileName] : tables) {
      const auto* times = scansAt(table);
      if (times == nullptr) continue;
      for (const auto& [file, time] : *times) {
        // Names are compared as exact strings.
        if (file != fileName) continue;
        run.acquisitionTime = time;
        run.acquisitionFrom = "acq_time in " + table;
        return;
      }
    }
  }

  // A sidecar read once; nullptr when it cannot be read, said once in the warnings.
  const BoldSidecar* sidecarAt(const std::string& relative) {
    // try_emplace stores an empty entry on the first call only, so the file is read and its
    // warnings are added once. Later calls return the cached result.
    auto [found, added] = sidecars_.try_emplace(relative);
    if (added) {
      std::string error;
      const auto text = readWholeFile(path(relative), error);
      if (text) found->second = parseBoldSidecar(*text, path(relative), error);
      if (!found->second) {
        dataset_.warnings.push_back(error);
      } else {
        for (const std::string& problem : found->second->problems) dataset_.warnings.push_back(problem);
      }
    }
    return found->second ? &*found->second : nullptr;
  }

  // A scans table read once; nullptr when there is none or it cannot be read (said once).
  const std::vector<std::pair<std::string, std::string>>* scansAt(const std::string& relative) {
    auto [found, added] = scans_.try_emplace(relative);
    if (added) {
      std::error_code status;
      // A table that is absent or is not a regular file gives no warning. Its entry stays empty,
      // so later calls also return nullptr.
      if (!fs::is_regular_file(nativePath(path(relative)), status)) return nullptr;
      std::string error;
      const auto text = readWholeFile(path(relative), error);
      if (text) found->second = parseScansTable(*text, path(relative), error);
      if (!found->second) dataset_.warnings.push_back(error);
    }
    return found->second ? &*found->second : nullptr;
  }

  BidsDataset& dataset_;
  // The sidecars of the folders from the root down to the one being read, with their paths from the root.
  std::vector<SidecarCandidate> candidates_;
  // Runs parallel to candidates_: the path from the root for the sidecar at the same index.
  std::vector<std::string> candidatePaths_;
  // Keyed by the path from the root; an empty value means the sidecar could not be read or parsed.
  std::map<std::string, std::optional<BoldSidecar>> sidecars_;
  // Keyed by the path from the root: each table's (file, acq_time) rows, or empty when the table
  // is absent or unreadable.
  std::map<std::string, std::optional<std::vector<std::pair<std::string, std::string>>>> scans_;
};

}  // namespace

// For example root "ds", subject "01", no session, task "x", run "2" and datatype "beh" give
// ds/sub-01/beh/sub-01_task-x_run-2_events.tsv.
std::string datasetEventsFile(const std::string& root, const std::string& subject, const std::string& session,
                              const std::string& task, const std::string& run, const char* datatype) {
  std::string folder = joinPath(root, "sub-" + subject);
  std::string name = "sub-" + subject;
  if (!session.empty()) {
    folder = joinPath(folder, "ses-" + session);
    name += "_ses-" + session;
  }
  name += "_task-" + task + (run.empty() ? "" : "_run-" + run) + "_events.tsv";
  return joinPath(joinPath(folder, datatype), name);
}

std::string eventsSidecarOf(const std::string& eventsFile) {
  constexpr std::string_view kTsv = ".tsv";
  // The last four characters are replaced without being checked, so the name must end in ".tsv".
  const std::string_view stem = std::string_view(eventsFile).substr(0, eventsFile.size() - kTsv.size());
  return std::string(stem) + ".json";
}

std::optional<BidsDataset> readBidsDataset(const std::string& root, std::string& error) {
  std::error_code status;
  if (!fs::is_directory(nativePath(root), status)) {
    // status is reused, and only the choice between the two messages depends on exists.
    error = root + (fs::exists(nativePath(root), status) ? ": is not a folder" : ": does not exist");
    return std::nullopt;
  }
  const std::vector<Entry> entries = entriesOf(root, status);
  if (status) {
    error = root + ": cannot be read (" + status.message() + ")";
    return std::nullopt;
  }
  BidsDataset dataset;
  dataset.root = root;
  DatasetReader reader(dataset);
  reader.readRoot(entries);
  for (const Entry& entry : entries) {
    // Only "sub-" folders with a label are read; files and a bare "sub-" folder are skipped.
    if (entry.folder && entry.name.starts_with("sub-") && entry.name.size() > 4) reader.readSubject(entry.name);
  }
  // Subject labels are sorted in plain byte order, not by labelBefore.
  std::sort(dataset.subjects.begin(), dataset.subjects.end());
  // Compares subject, then session, task and run, each by labelBefore, so sub-2 comes before
  // sub-10; runs that tie on all four are ordered by image path.
  std::stable_sort(dataset.runs.begin(), dataset.runs.end(), [](const BoldRun& a, const BoldRun& b) {
    for (const auto& [x, y] : {std::pair{&a.subject, &b.subject}, std::pair{&a.session, &b.session},
                               std::pair{&a.task, &b.task}, std::pair{&a.run, &b.run}}) {
      if (*x != *y) return labelBefore(*x, *y);
    }
    return a.image < b.image;
  });
  return dataset;
}

}  // namespace console
