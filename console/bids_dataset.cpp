#include "console/bids_dataset.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <tuple>

#include "console/file_output.h"
#include "console/native_path.h"
#include "console/nifti_file.h"
#include "console/run_inputs.h"

namespace console {
namespace {

namespace fs = std::filesystem;

// The names of the folders or files in `folder`, sorted; none when it cannot be read.
std::vector<std::string> entriesOf(const std::string& folder, bool folders) {
  std::vector<std::string> names;
  std::error_code status;
  for (fs::directory_iterator it(nativePath(folder), status), end; !status && it != end; it.increment(status)) {
    std::error_code kind;
    if (it->is_directory(kind) == folders) names.push_back(it->path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// "sub-01_task-x_echo-2_bold.nii.gz" as its entities, when it is a BOLD image's name.
std::optional<std::vector<std::pair<std::string, std::string>>> boldEntities(const std::string& name) {
  std::string stem;
  for (const char* suffix : {"_bold.nii.gz", "_bold.nii"}) {
    if (name.ends_with(suffix)) stem = name.substr(0, name.size() - std::string(suffix).size());
  }
  if (stem.empty()) return std::nullopt;
  std::vector<std::pair<std::string, std::string>> entities;
  std::size_t start = 0;
  while (start <= stem.size()) {
    const std::size_t end = std::min(stem.find('_', start), stem.size());
    const std::string part = stem.substr(start, end - start);
    const std::size_t dash = part.find('-');
    if (dash == std::string::npos || dash == 0 || dash + 1 == part.size()) return std::nullopt;
    entities.emplace_back(part.substr(0, dash), part.substr(dash + 1));
    start = end + 1;
  }
  return entities;
}

std::optional<nlohmann::json> jsonOf(const std::string& path) {
  std::string error;
  const auto text = readWholeFile(path, error);
  if (!text) return std::nullopt;
  auto parsed = nlohmann::json::parse(*text, nullptr, false);
  if (parsed.is_discarded() || !parsed.is_object()) return std::nullopt;
  return parsed;
}

std::string entityValue(const std::vector<std::pair<std::string, std::string>>& entities, const std::string& key) {
  for (const auto& [name, value] : entities) {
    if (name == key) return value;
  }
  return "";
}

}  // namespace

std::optional<BidsDataset> readBidsDataset(const std::string& root, std::string& error) {
  std::error_code status;
  if (!fs::is_directory(nativePath(root), status)) {
    error = root + ": is not a folder";
    return std::nullopt;
  }
  BidsDataset dataset;
  dataset.root = root;
  for (const std::string& folder : entriesOf(root, true)) {
    if (!folder.starts_with("sub-") || folder.size() == 4) continue;
    dataset.subjects.push_back(folder.substr(4));
    const std::string subject = joinPath(root, folder);
    std::vector<std::string> funcs{joinPath(subject, "func")};
    for (const std::string& session : entriesOf(subject, true)) {
      if (session.starts_with("ses-")) funcs.push_back(joinPath(joinPath(subject, session), "func"));
    }
    for (const std::string& func : funcs) {
      // The echoes of a run are one run, under the name without its echo.
      std::map<std::string, BoldRun> runs;
      for (const std::string& name : entriesOf(func, false)) {
        auto entities = boldEntities(name);
        if (!entities) continue;
        const std::string sidecar = joinPath(func, name.substr(0, name.rfind("_bold.nii")) + "_bold.json");
        std::erase_if(*entities, [](const auto& entity) { return entity.first == "echo"; });
        std::string key;
        for (const auto& [entity, value] : *entities) key += entity + "-" + value + "_";
        if (runs.contains(key)) continue;
        BoldRun run;
        run.image = joinPath(func, name);
        run.entities = *entities;
        run.subject = entityValue(run.entities, "sub");
        run.session = entityValue(run.entities, "ses");
        run.task = entityValue(run.entities, "task");
        run.run = entityValue(run.entities, "run");
        run.eventsFile = joinPath(func, key + "events.tsv");
        std::string failure;
        if (const auto header = readNiftiHeader(run.image, failure)) {
          run.volumes = header->volumes();
          run.tr = header->repetitionSeconds();
          if (run.tr) run.trFrom = "the header of " + run.image;
        } else {
          run.error = failure;
        }
        const std::string rootSidecar = joinPath(root, "task-" + run.task + "_bold.json");
        for (const std::string& path : {sidecar, rootSidecar}) {
          const auto json = jsonOf(path);
          if (!json) continue;
          if (!run.trFrom.starts_with("RepetitionTime") && json->contains("RepetitionTime") &&
              (*json)["RepetitionTime"].is_number() && (*json)["RepetitionTime"].get<double>() > 0) {
            run.tr = (*json)["RepetitionTime"].get<double>();
            run.trFrom = "RepetitionTime of " + path;
          }
          if (run.acquisitionTime.empty() && json->contains("AcquisitionTime") &&
              (*json)["AcquisitionTime"].is_string()) {
            run.acquisitionTime = (*json)["AcquisitionTime"].get<std::string>();
            run.acquisitionFrom = path;
          }
        }
        runs.emplace(key, std::move(run));
      }
      for (auto& [key, run] : runs) dataset.runs.push_back(std::move(run));
    }
  }
  std::stable_sort(dataset.runs.begin(), dataset.runs.end(), [](const BoldRun& a, const BoldRun& b) {
    return std::tie(a.subject, a.session, a.task, a.run, a.image) <
           std::tie(b.subject, b.session, b.task, b.run, b.image);
  });
  return dataset;
}

}  // namespace console
