/*
 * Builds each tool's parametric modulator values from the runs' events. Each tool's function
 * gathers scopes of events with eventsByCondition and passes every scope and requested column to
 * valuesOver. valuesOver reads the values, fills the gaps with the mean and rejects unusable
 * scopes, appending each reason to the caller's warnings, so warnings come out in scope order. FSL
 * keys its results by run, condition and modulator; AFNI pools each condition over all runs; SPM
 * takes one run with its own condition places and keeps events before zero.
 */
#include "export/modulators.h"

#include <algorithm>
#include <cstdint>

namespace stimloom {
namespace {

// An event of a scope: its run and its place in that run's events.
struct ScopeEvent {
  // Index into both the runs and the sources passed to valuesOver.
  std::size_t run = 0;
  // Index into that run's events, not into the log.
  std::size_t event = 0;
};

// Who a scope's warnings are about, eg: run1.log: condition "face", modulator temperature
std::string scopeLabel(const std::string& where, const std::string& condition, const std::string& modulator) {
  return where + ": condition \"" + condition + "\", modulator " + modulator;
}

std::string eventCount(std::size_t count) { return std::to_string(count) + (count == 1 ? " event" : " events"); }

// The values of the column `name` over a scope's events, or nothing when the
// scope has no known value or only one, the reason said in `warnings`.
std::optional<ModulatorValues> valuesOver(const std::vector<const RunEvents*>& runs,
                                          const std::vector<std::string>& sources,
                                          const std::vector<ScopeEvent>& events, const std::string& name,
                                          const std::string& label, std::vector<std::string>& warnings) {
  // One entry per scope event, in scope order, so the returned values line up with the events.
  std::vector<std::optional<ExactDecimal>> read;
  read.reserve(events.size());
  ExactDecimal sum;
  std::uint32_t known = 0;
  for (const ScopeEvent& at : events) {
    const RunEvents& run = *runs[at.run];
    const EventColumn* column = run.column(name);
    // A run without the column and an event without a value both count as no value and get no
    // warning of their own; only text that fails to parse is warned about here.
    const std::optional<std::string_view> text = column != nullptr ? column->value(at.event) : std::nullopt;
    std::optional<ExactDecimal> value;
    if (text) {
      value = ExactDecimal::parse(*text);
      if (!value) {
        // A line of 0 or less is left out, so the warning names only the source.
        const std::int64_t line = run.events[at.event].line;
        warnings.push_back(sources[at.run] + (line > 0 ? ":" + std::to_string(line) : "") + ": " + name + " \"" +
                           std::string(*text) + "\" is not a number, so the event has no value");
      }
    }
    if (value) {
      sum = sum + *value;
      ++known;
    }
    read.push_back(std::move(value));
  }
  // Every event lacked a value, so there is no mean to fill with.
  if (known == 0) {
    warnings.push_back(label + ": no event has a value, so there is no modulator");
    return std::nullopt;
  }
  ModulatorValues result;
  // The mean is taken over known values only, eg known values 2 and 5 give 7 / 2 = 3.5.
  result.mean = sum.dividedBy(known, kModulatorMeanPlaces);
  const ExactDecimal* first = nullptr;
  bool allEqual = true;
  for (const std::optional<ExactDecimal>& value : read) {
    if (!value) continue;
    // Known is above zero here, so first is set before the warning below reads it.
    if (first == nullptr) first = &*value;
    allEqual = allEqual && *value == *first;
  }
  // All known values being equal would centre to zeros; a scope with a single known value always
  // lands here.
  if (allEqual) {
    warnings.push_back(label + ": " + (read.size() == 1 ? "its one event has" : "every event has") + " the value " +
                       first->text() + ", so centred it would be all zeros: there is no modulator");
    return std::nullopt;
  }
  // Eg values 2, n/a and 4 give a mean of 3 and the warning "1 of 3 events have no value and take
  // the mean of the others, 3".
  if (known < read.size()) {
    warnings.push_back(label + ": " + std::to_string(read.size() - known) + " of " + eventCount(read.size()) +
                       " have no value and take the mean of the others, " + result.mean.text());
  }
  result.values.reserve(read.size());
  // The filled values are 2, 3 and 4 in that example.
  for (std::optional<ExactDecimal>& value : read) result.values.push_back(value ? std::move(*value) : result.mean);
  return result;
}

// The pointers are valid only while `runs` lives unchanged; spmModulators builds the same kind of
// list from one run's address.
std::vector<const RunEvents*> pointersTo(const std::vector<RunEvents>& runs) {
  std::vector<const RunEvents*> pointers;
  for (const RunEvents& run : runs) pointers.push_back(&run);
  return pointers;
}

}  // namespace

std::vector<std::vector<std::size_t>> eventsByCondition(const RunEvents& run, const StudyConditions* study,
                                                        bool fromZeroOnly) {
  // places[c] is the output slot of the run's condition c: its study place, or c itself without a
  // study.
  std::vector<std::size_t> places(run.conditions.size());
  for (std::size_t c = 0; c < run.conditions.size(); ++c) places[c] = study ? study->placeOf.at(run.conditions[c]) : c;
  // Sized by the study, so a study condition absent from this run gets an empty list.
  std::vector<std::vector<std::size_t>> events(study ? study->names.size() : run.conditions.size());
  for (std::size_t e = 0; e < run.events.size(); ++e) {
    const RunEvent& event = run.events[e];
    // Events stay in run.events order; with fromZeroOnly, those before run.zero are dropped.
    if (fromZeroOnly && event.time < run.zero) continue;
    events[places[event.condition]].push_back(e);
  }
  return events;
}

std::vector<std::string> modulatorNames(const std::vector<RunEvents>& runs) {
  std::vector<std::string> names;
  for (const RunEvents& run : runs) {
    for (const EventColumn& column : run.columns) {
      // Only numeric columns that carry values qualify, and each name is kept once, at its first
      // appearance across runs.
      if (column.numeric && column.carried() && std::find(names.begin(), names.end(), column.name) == names.end()) {
        names.push_back(column.name);
      }
    }
  }
  return names;
}

std::string modulatorRefusal(const std::vector<RunEvents>& runs, const std::vector<std::string>& names) {
  const std::vector<std::string> offered = modulatorNames(runs);
  std::string offer;
  for (const std::string& name : offered) offer += (offer.empty() ? "" : ", ") + name;
  // The suffix listing the offered names is added only to the unknown-name messages, not to the
  // duplicate message.
  offer = offer.empty() ? "; the exported events carry no numeric column" : "; the export offers " + offer;
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::string& name = names[i];
    // Names are checked in order, and only the first problem is returned; a name repeated later is
    // reported as asked for twice.
    if (std::find(names.begin(), names.begin() + static_cast<std::ptrdiff_t>(i), name) !=
        names.begin() + static_cast<std::ptrdiff_t>(i)) {
      return "the modulator " + name + " is asked for twice";
    }
    if (std::find(offered.begin(), offered.end(), name) != offered.end()) continue;
    // A name can be a text column in any run, which gives a clearer reason than saying it is
    // absent.
    const bool text = std::any_of(runs.begin(), runs.end(), [&name](const RunEvents& run) {
      const EventColumn* column = run.column(name);
      return column != nullptr && !column->numeric;
    });
    return "the modulator " + name +
           (text ? " is a text column, not a number" : ": no exported event carries a value of that name") + offer;
  }
  return "";
}

FslModulators fslModulators(const std::vector<RunEvents>& runs, const std::vector<std::string>& sources,
                            const StudyConditions& study, const std::vector<std::string>& names) {
  FslModulators result;
  result.names = names;
  const std::vector<const RunEvents*> pointers = pointersTo(runs);
  // [run][condition][modulator]
  std::vector<std::vector<std::vector<std::optional<ModulatorValues>>>> found(runs.size());
  for (std::size_t r = 0; r < runs.size(); ++r) {
    const auto events = eventsByCondition(runs[r], &study, true);
    found[r].resize(study.names.size());
    for (std::size_t c = 0; c < study.names.size(); ++c) {
      found[r][c].resize(names.size());
      // A condition with no events from zero on leaves every modulator of this run empty, which
      // the header gives as "0 0 0".
      if (events[c].empty()) continue;
      std::vector<ScopeEvent> scope;
      for (const std::size_t e : events[c]) scope.push_back({r, e});
      for (std::size_t m = 0; m < names.size(); ++m) {
        found[r][c][m] = valuesOver(pointers, sources, scope, names[m],
                                    scopeLabel(sources[r], study.names[c], names[m]), result.warnings);
      }
    }
  }
  std::vector<std::string> wanted;
  for (std::size_t c = 0; c < study.names.size(); ++c) {
    for (std::size_t m = 0; m < names.size(); ++m) {
      // A file is made for a condition and modulator pair as soon as at least one run has values
      // for it.
      if (std::none_of(found.begin(), found.end(), [&](const auto& run) { return run[c][m].has_value(); })) continue;
      result.files.push_back({c, m, ""});
      wanted.push_back(study.fileNames[c] + "_" + names[m]);
    }
  }
  // The loop below relies on moreFileNames returning one name per wanted name, in the same order
  // as files.
  const std::vector<std::string> fileNames = moreFileNames(study.fileNames, wanted);
  for (std::size_t f = 0; f < result.files.size(); ++f) result.files[f].fileName = fileNames[f];
  result.values.resize(runs.size());
  for (std::size_t r = 0; r < runs.size(); ++r) {
    for (const FslModulatorFile& file : result.files) {
      // The entries of found are moved out and not read again.
      result.values[r].push_back(std::move(found[r][file.condition][file.modulator]));
    }
  }
  return result;
}

AfniModulators afniModulators(const std::vector<RunEvents>& runs, const std::vector<std::string>& sources,
                              const StudyConditions& study, const std::vector<std::string>& names) {
  AfniModulators result;
  result.names = names;
  const std::vector<const RunEvents*> pointers = pointersTo(runs);
  // Each condition's events are pooled run after run, so its values follow that order.
  std::vector<std::vector<ScopeEvent>> scopes(study.names.size());
  for (std::size_t r = 0; r < runs.size(); ++r) {
    const auto events = eventsByCondition(runs[r], &study, true);
    for (std::size_t c = 0; c < study.names.size(); ++c) {
      for (const std::size_t e : events[c]) scopes[c].push_back({r, e});
    }
  }
  result.carried.resize(study.names.size());
  result.values.resize(study.names.size());
  std::vector<std::string> wanted;
  std::vector<std::size_t> modulated;
  for (std::size_t c = 0; c < study.names.size(); ++c) {
    // A condition no run holds from zero on is skipped, leaving its carried, values and file name
    // empty.
    if (scopes[c].empty()) continue;
    for (std::size_t m = 0; m < names.size(); ++m) {
      auto values = valuesOver(pointers, sources, scopes[c], names[m], scopeLabel("all runs", study.names[c], names[m]),
                               result.warnings);
      if (!values) continue;
      result.carried[c].push_back(m);
      result.values[c].push_back(std::move(*values));
    }
    // Only conditions with at least one modulator get a "_AM" file name.
    if (result.carried[c].empty()) continue;
    modulated.push_back(c);
    wanted.push_back(study.fileNames[c] + "_AM");
  }
  const std::vector<std::string> fileNames = moreFileNames(study.fileNames, wanted);
  result.fileNames.resize(study.names.size());
  // The names come back in the order of modulated; the slots of other conditions stay empty
  // strings.
  for (std::size_t i = 0; i < modulated.size(); ++i) result.fileNames[modulated[i]] = fileNames[i];
  return result;
}

SpmModulators spmModulators(const RunEvents& run, const std::string& source, const std::vector<std::string>& names) {
  SpmModulators result;
  result.names = names;
  const std::vector<const RunEvents*> pointers = {&run};
  const std::vector<std::string> sources = {source};
  // No study: the run's own condition places. Events before zero are kept, as the SPM file holds
  // them.
  const auto events = eventsByCondition(run, nullptr, false);
  result.carried.resize(run.conditions.size());
  result.values.resize(run.conditions.size());
  for (std::size_t c = 0; c < run.conditions.size(); ++c) {
    if (events[c].empty()) continue;
    std::vector<ScopeEvent> scope;
    // Run index 0, because pointers and sources hold only this run.
    for (const std::size_t e : events[c]) scope.push_back({0, e});
    for (std::size_t m = 0; m < names.size(); ++m) {
      auto values = valuesOver(pointers, sources, scope, names[m], scopeLabel(source, run.conditions[c], names[m]),
                               result.warnings);
      if (!values) continue;
      result.carried[c].push_back(m);
      result.values[c].push_back(std::move(*values));
    }
  }
  return result;
}

}  // namespace stimloom
