/*
 * Reads what BIDS names and small text files say, with no shared state between calls.
 * parseBidsName splits a file name into its extension, its KEY-VALUE entities and its suffix.
 * entityValue and joinedEntities look up and rebuild those entities, and inheritedSidecars uses
 * entityValue to choose and order the sidecars whose entities an image carries. parseBoldSidecar
 * reads RepetitionTime and AcquisitionTime from JSON, keeping unusable values as problems rather
 * than failing. parseScansTable pairs the filename and acq_time cells of a TSV.
 */
#include "console/bids_sidecar.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

namespace console {
namespace {

// ASCII letters and digits only, whatever the locale.
bool isLetterOrDigit(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// An empty text is no label, so "sub-" or "-01" is refused.
bool isLabel(std::string_view text) { return !text.empty() && std::all_of(text.begin(), text.end(), isLetterOrDigit); }

// Empty parts are kept: "a__b" gives {"a", "", "b"}, a trailing separator gives a trailing empty
// part, and "" gives {""}, so there is always at least one part.
std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  for (std::size_t start = 0;;) {
    const std::size_t end = text.find(separator, start);
    parts.push_back(text.substr(start, end == std::string_view::npos ? end : end - start));
    if (end == std::string_view::npos) return parts;
    start = end + 1;
  }
}

}  // namespace

std::optional<BidsName> parseBidsName(std::string_view fileName) {
  BidsName name;
  // The extension starts at the first dot, so "x_bold.nii.gz" gives ".nii.gz" and leaves "x_bold"
  // to split.
  const std::size_t dot = fileName.find('.');
  if (dot != std::string_view::npos) {
    name.extension = std::string(fileName.substr(dot));
    fileName = fileName.substr(0, dot);
  }
  const std::vector<std::string_view> parts = split(fileName, '_');
  // At least one entity must come before the suffix: "bold.nii" is a single part and gives
  // nothing.
  if (parts.size() < 2 || !isLabel(parts.back())) return std::nullopt;
  name.suffix = std::string(parts.back());
  for (std::size_t p = 0; p + 1 < parts.size(); ++p) {
    const std::size_t dash = parts[p].find('-');
    // Each part splits at its first dash, so "a-b-c" has the value "b-c", which isLabel refuses.
    if (dash == std::string_view::npos) return std::nullopt;
    const std::string_view key = parts[p].substr(0, dash);
    const std::string_view value = parts[p].substr(dash + 1);
    // A repeated key refuses the name: "sub-01_sub-02_bold" gives nothing.
    if (!isLabel(key) || !isLabel(value) || entityValue(name.entities, key) != nullptr) return std::nullopt;
    name.entities.emplace_back(key, value);
  }
  return name;
}

// Linear search where the first match wins; the pointer is valid only while `entities` lives
// unchanged.
const std::string* entityValue(const BidsEntities& entities, std::string_view key) {
  for (const auto& [name, value] : entities) {
    if (name == key) return &value;
  }
  return nullptr;
}

// {{"sub", "01"}, {"task", "x"}} gives "sub-01_task-x"; no entities give "".
std::string joinedEntities(const BidsEntities& entities) {
  std::string text;
  for (const auto& [key, value] : entities) text += (text.empty() ? "" : "_") + key + "-" + value;
  return text;
}

std::vector<std::size_t> inheritedSidecars(const std::vector<SidecarCandidate>& candidates, const BidsEntities& image) {
  std::vector<std::size_t> applying;
  for (std::size_t c = 0; c < candidates.size(); ++c) {
    const BidsEntities& entities = candidates[c].entities;
    // A candidate without entities applies to every image; otherwise each of its keys must be in
    // the image with an equal value.
    const bool within = std::all_of(entities.begin(), entities.end(), [&image](const auto& entity) {
      const std::string* value = entityValue(image, entity.first);
      return value != nullptr && *value == entity.second;
    });
    if (within) applying.push_back(c);
  }
  // Stable, so ties in depth and entity count keep the candidates' order. Depth 2 with one entity
  // comes before depth 1 with three.
  std::stable_sort(applying.begin(), applying.end(), [&candidates](std::size_t a, std::size_t b) {
    if (candidates[a].depth != candidates[b].depth) return candidates[a].depth > candidates[b].depth;
    return candidates[a].entities.size() > candidates[b].entities.size();
  });
  return applying;
}

std::optional<BoldSidecar> parseBoldSidecar(std::string_view text, const std::string& name, std::string& error) {
  nlohmann::json json;
  try {
    json = nlohmann::json::parse(text.begin(), text.end());
  } catch (const nlohmann::json::parse_error& failure) {
    error = name + ": is not valid JSON (at byte " + std::to_string(failure.byte) + ")";
    return std::nullopt;
  }
  if (!json.is_object()) {
    error = name + ": is not a JSON object: a sidecar holds {\"Key\": value, ...}";
    return std::nullopt;
  }
  BoldSidecar sidecar;
  if (const auto found = json.find("RepetitionTime"); found != json.end()) {
    // Zero, negative, infinite or non-number values become a problem, not an error, so the sidecar
    // is still returned.
    if (found->is_number() && std::isfinite(found->get<double>()) && found->get<double>() > 0) {
      sidecar.repetitionTime = found->get<double>();
    } else {
      sidecar.problems.push_back(name + ": RepetitionTime is not a number of seconds above 0");
    }
  }
  if (const auto found = json.find("AcquisitionTime"); found != json.end()) {
    if (found->is_string()) {
      sidecar.acquisitionTime = found->get<std::string>();
    } else {
      sidecar.problems.push_back(name + ": AcquisitionTime is not a text, eg \"09:14:05.250000\"");
    }
  }
  return sidecar;
}

std::optional<std::vector<std::pair<std::string, std::string>>> parseScansTable(std::string_view text,
                                                                                const std::string& name,
                                                                                std::string& error) {
  // A UTF-8 byte order mark would otherwise become part of the first header name.
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  std::vector<std::pair<std::string, std::string>> times;
  std::optional<std::size_t> file;
  std::optional<std::size_t> time;
  std::size_t columns = 0;
  std::size_t number = 0;
  for (std::string_view line : split(text, '\n')) {
    // Blank lines are counted too, so the numbers in errors match the text's lines.
    ++number;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const std::vector<std::string_view> cells = split(line, '\t');
    // In the header the first column of each name wins, and its cell count fixes every row's
    // width.
    if (number == 1) {
      columns = cells.size();
      for (std::size_t c = 0; c < cells.size(); ++c) {
        if (cells[c] == "filename" && !file) file = c;
        if (cells[c] == "acq_time" && !time) time = c;
      }
      if (!file || !time) {
        // When both columns are missing, only filename is named.
        error = name + ":1: the header has no " + (file ? "acq_time" : "filename") + " column";
        return std::nullopt;
      }
      continue;
    }
    // Skips the empty last part left by a final newline, and lines that held only "\r".
    if (line.empty()) continue;
    if (cells.size() != columns) {
      error = name + ":" + std::to_string(number) + ": " + std::to_string(cells.size()) +
              " values separated by tabs, where the header names " + std::to_string(columns) + " columns";
      return std::nullopt;
    }
    // A row with an n/a or empty time is dropped after its width has been checked.
    if (cells[*time] == "n/a" || cells[*time].empty()) continue;
    times.emplace_back(cells[*file], cells[*time]);
  }
  return times;
}

}  // namespace console
