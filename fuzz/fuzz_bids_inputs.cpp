// What a BIDS dataset gives besides its images, on arbitrary bytes: an
// events file read as a run (then written back as one, and drawn), a BOLD
// sidecar, a subject's scans table, and file names with the sidecars an
// image inherits from them.
//
// The first byte chooses the reader (bits 0-1) and, for an events file,
// whether a conditions file maps its trial types (bit 2); the rest is the
// input. For names, each line is a path: the first an image's, the others
// sidecars', their folders' depth counted by their '/'.
//
// Properties:
//  - a refusal names the file; every warning and note names it too;
//  - an events file's run starts at zero without pulses, its events sorted
//    by onset, each under one of its conditions, lasting no less than 0; the
//    events file written from it is well-formed, and no text written from it
//    (the events file, its sidecar, the picture) holds a raw control
//    character; the picture is well-formed;
//  - a sidecar's TR, when it gives one, is a number of seconds above 0;
//  - a scans table's times are neither empty nor n/a;
//  - a name read as a BIDS name is written back the same; the sidecars an
//    image inherits are among those given, each once, their entities among
//    the image's, the deepest first.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/bids_sidecar.h"
#include "export/bids_events.h"
#include "fuzz/text_properties.h"
#include "plot/run_timeline.h"
#include "plot/timeline_svg.h"
#include "run/bids_events_run.h"
#include "run/condition_map.h"

namespace {

constexpr std::string_view kEventsName = "sub-01/func/sub-01_task-x_events.tsv";
constexpr std::string_view kSidecarName = "task-x_bold.json";
constexpr std::string_view kScansName = "sub-01/sub-01_scans.tsv";

bool namesFile(const std::string& line, std::string_view file) { return line.starts_with(std::string(file) + ":"); }

void eventsFile(std::string_view text, bool mapped) {
  static const stimloom::ConditionMap map = [] {
    std::string error;
    auto parsed =
        stimloom::ConditionMap::parse("code\tcondition\nf*\tface\n?\tshort\nhouse\thouse\n", "map.tsv", error);
    if (!parsed) __builtin_trap();
    return *parsed;
  }();
  stimloom::RunOptions options;
  if (mapped) options.conditions = &map;
  const std::string source(kEventsName);
  std::string error;
  const auto read = stimloom::runEventsOfBidsEvents(text, options, source, error);
  if (!read) {
    if (!namesFile(error, kEventsName)) __builtin_trap();
    return;
  }
  const stimloom::RunEvents& run = read->run;
  for (const std::string& line : read->notes) {
    if (!namesFile(line, kEventsName)) __builtin_trap();
  }
  for (const std::string& line : run.warnings) {
    if (!namesFile(line, kEventsName)) __builtin_trap();
  }
  if (run.zero != 0 || !run.pulses.empty()) __builtin_trap();
  for (std::size_t e = 0; e < run.events.size(); ++e) {
    const stimloom::RunEvent& event = run.events[e];
    if (event.condition >= run.conditions.size()) __builtin_trap();
    if (e > 0 && run.events[e - 1].time > event.time) __builtin_trap();
    if (!std::isfinite(run.onsetSeconds(event)) || !(run.durationSeconds(event) >= 0)) __builtin_trap();
  }
  const std::string tsv = stimloom::bidsEventsTsv(run);
  if (!fuzzing::wellFormedEvents(tsv) || fuzzing::rawControl(tsv, true)) __builtin_trap();
  stimloom::ExportSettings settings;
  settings.source = source;
  settings.options = options;
  if (fuzzing::rawControl(stimloom::bidsEventsJson(run, settings), false)) __builtin_trap();
  const std::string svg = stimloom::timelineSvg(stimloom::runTimeline(run, source));
  if (!fuzzing::wellFormed(svg, false) || fuzzing::rawControl(svg, true)) __builtin_trap();
}

void sidecar(std::string_view text) {
  std::string error;
  const auto read = console::parseBoldSidecar(text, std::string(kSidecarName), error);
  if (!read) {
    if (!namesFile(error, kSidecarName)) __builtin_trap();
    return;
  }
  if (read->repetitionTime && !(std::isfinite(*read->repetitionTime) && *read->repetitionTime > 0)) __builtin_trap();
  for (const std::string& problem : read->problems) {
    if (!namesFile(problem, kSidecarName)) __builtin_trap();
  }
}

void scansTable(std::string_view text) {
  std::string error;
  const auto read = console::parseScansTable(text, std::string(kScansName), error);
  if (!read) {
    if (!namesFile(error, kScansName)) __builtin_trap();
    return;
  }
  for (const auto& [file, time] : *read) {
    if (time.empty() || time == "n/a") __builtin_trap();
  }
}

// A name read and written back.
void sameName(std::string_view fileName, const console::BidsName& name) {
  std::string written = console::joinedEntities(name.entities);
  written += (written.empty() ? "" : "_") + name.suffix + name.extension;
  if (written != fileName) __builtin_trap();
}

void names(std::string_view text) {
  std::optional<console::BidsName> image;
  std::vector<console::SidecarCandidate> candidates;
  for (std::size_t start = 0; start <= text.size();) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view path = text.substr(start, end - start);
    start = end + 1;
    const std::size_t slash = path.rfind('/');
    const std::string_view fileName = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const auto name = console::parseBidsName(fileName);
    if (name) sameName(fileName, *name);
    if (!image) {
      if (!name) return;
      image = name;
      continue;
    }
    if (name) {
      candidates.push_back({name->entities, static_cast<std::size_t>(std::count(path.begin(), path.end(), '/'))});
    }
  }
  if (!image) return;
  const std::vector<std::size_t> inherited = console::inheritedSidecars(candidates, image->entities);
  std::vector<bool> seen(candidates.size(), false);
  for (std::size_t i = 0; i < inherited.size(); ++i) {
    const std::size_t c = inherited[i];
    if (c >= candidates.size() || seen[c]) __builtin_trap();
    seen[c] = true;
    for (const auto& [key, value] : candidates[c].entities) {
      const std::string* held = console::entityValue(image->entities, key);
      if (held == nullptr || *held != value) __builtin_trap();
    }
    if (i > 0 && candidates[inherited[i - 1]].depth < candidates[c].depth) __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  switch (data[0] & 3) {
    case 0:
      eventsFile(text, (data[0] & 4) != 0);
      break;
    case 1:
      sidecar(text);
      break;
    case 2:
      scansTable(text);
      break;
    default:
      names(text);
      break;
  }
  return 0;
}
