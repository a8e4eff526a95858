/*
 * Turns a study's runs into the condition files that FSL, AFNI and SPM read, each returned as a
 * name and its bytes. Every exporter first maps a run's own condition indices to the study's
 * places through studyPlaces, so counts and file names line up across runs. FSL and AFNI drop
 * events before the run's zero but count them, and build a ListRow for each file they emit.
 * listTsv renders those rows into a closing listing whose rows follow the files' order. SPM keeps
 * all events and passes per-condition onsets to multipleConditionsMatFile.
 */
#include "export/study_exports.h"

#include "export/bids_events.h"
#include "export/mat_file.h"
#include "export/modulators.h"

namespace stimloom {
namespace {

// The study's place of each of the run's conditions.
std::vector<std::size_t> studyPlaces(const RunEvents& run, const StudyConditions& study) {
  std::vector<std::size_t> places;
  places.reserve(run.conditions.size());
  // Index i of the result is the run's condition i. placeOf.at throws std::out_of_range when a
  // run's condition is missing from the study, so the study must have been built from runs that
  // include this one.
  for (const std::string& name : run.conditions) places.push_back(study.placeOf.at(name));
  return places;
}

// Strictly before: an event exactly at zero is kept and written.
bool beforeZero(const RunEvents& run, const RunEvent& event) { return event.time < run.zero; }

// A row of the list of a study's files.
struct ListRow {
  std::string file;
  std::size_t condition = 0;  // its place in the study
  ConditionCount count;
  std::vector<std::string> extra;  // the values of the extra columns
};

// Four fixed columns, then one per extra header, so each row's extra must hold as many values as
// extraHeaders. Condition names and extra values pass through tsvField, while file names are
// written as they are.
std::string listTsv(const StudyConditions& study, const std::vector<std::string>& extraHeaders,
                    const std::vector<ListRow>& rows) {
  std::string text = "file\tcondition\tevents\tleft_out_before_zero";
  for (const std::string& header : extraHeaders) text.append("\t").append(header);
  text += "\n";
  for (const ListRow& row : rows) {
    text.append(row.file).append("\t").append(tsvField(study.names[row.condition])).append("\t");
    text.append(std::to_string(row.count.events)).append("\t").append(std::to_string(row.count.beforeZero));
    for (const std::string& value : row.extra) text.append("\t").append(tsvField(value));
    text += "\n";
  }
  return text;
}

std::string joinedBy(const std::vector<std::string>& items, char separator) {
  std::string text;
  for (const std::string& item : items) {
    if (!text.empty()) text += separator;
    text += item;
  }
  return text;
}

}  // namespace

FslRunFiles fslRunFiles(const RunEvents& run, const StudyConditions& study, const std::string& stem,
                        const FslModulators* modulators, std::size_t runIndex) {
  const std::size_t count = study.names.size();
  const std::vector<std::size_t> places = studyPlaces(run, study);
  FslRunFiles result;
  // Sized to every study condition, so a condition absent from this run still gets a zero count
  // and a file.
  result.counts.resize(count);
  std::vector<std::string> rows(count);
  for (const RunEvent& event : run.events) {
    const std::size_t place = places[event.condition];
    // An early event counts against its condition but writes no row.
    if (beforeZero(run, event)) {
      ++result.counts[place].beforeZero;
      continue;
    }
    std::string& row = rows[place];
    run.appendOnsetText(row, event);
    row += '\t';
    run.appendDurationText(row, event);
    row += "\t1\n";
    ++result.counts[place].events;
  }
  std::vector<ListRow> list;
  for (std::size_t c = 0; c < count; ++c) {
    // A condition left without rows becomes the "0 0 0" placeholder. The name comes from
    // study.fileNames, so it is the same in every run.
    result.files.push_back({stem + "_" + study.fileNames[c] + ".txt", rows[c].empty() ? "0\t0\t0\n" : rows[c]});
    list.push_back({result.files.back().name, c, result.counts[c], {}});
  }
  if (modulators == nullptr) {
    result.files.push_back({stem + "_fsl_conditions.tsv", listTsv(study, {}, list)});
    return result;
  }
  // Once modulators exist, every plain row gets "n/a" to fill the single modulator column.
  for (ListRow& row : list) row.extra = {"n/a"};
  for (std::size_t f = 0; f < modulators->files.size(); ++f) {
    const FslModulatorFile& file = modulators->files[f];
    // at(runIndex) throws if the index is past the runs the modulators were made for. An empty
    // optional means this run lacks the modulator and yields the placeholder file.
    const std::optional<ModulatorValues>& values = modulators->values.at(runIndex)[f];
    std::string text;
    // The modulator file skips the same early events as the plain one, so it reuses that count.
    // events restarts at 0 and indexes the values.
    ConditionCount counted{0, result.counts[file.condition].beforeZero};
    if (values) {
      for (const RunEvent& event : run.events) {
        if (places[event.condition] != file.condition || beforeZero(run, event)) continue;
        // Values are taken in event order over the condition's events from zero on, and at()
        // throws if there are fewer values than events. For example, values 2, 4, 6 with mean 4
        // give -2, 0, 2.
        const ExactDecimal centred = values->values.at(counted.events) - values->mean;
        run.appendOnsetText(text, event);
        text += '\t';
        run.appendDurationText(text, event);
        text.append("\t").append(centred.text()).append("\n");
        ++counted.events;
      }
    }
    result.files.push_back({stem + "_" + file.fileName + ".txt", text.empty() ? "0\t0\t0\n" : text});
    list.push_back({result.files.back().name, file.condition, counted, {modulators->names[file.modulator]}});
  }
  result.files.push_back({stem + "_fsl_conditions.tsv", listTsv(study, {"modulator"}, list)});
  return result;
}

AfniFiles afniFiles(const std::vector<RunEvents>& runs, const StudyConditions& study, const std::string& prefix,
                    const AfniModulators* modulators) {
  const std::size_t count = study.names.size();
  AfniFiles result;
  result.counts.assign(count, std::vector<ConditionCount>(runs.size()));
  std::vector<std::string> texts(count), married(count);
  // Carried across runs, so a condition's value list spans all runs in order.
  std::vector<std::size_t> valuesUsed(count, 0);  // of each condition's modulator values, over the runs so far
  // "*v1,v2", as in "onset*v1,v2:duration", for the next event of a modulated condition.
  const auto appendAmplitudes = [&](std::string& text, std::size_t place) {
    text += '*';
    const auto& values = modulators->values[place];
    for (std::size_t m = 0; m < values.size(); ++m) {
      if (m > 0) text += ',';
      // Every modulator of the condition takes its value at the same index, and all of them
      // advance together below.
      text += values[m].values.at(valuesUsed[place]).text();
    }
    ++valuesUsed[place];
  };
  // A run's line: '*' without events, a trailing " *" after a single one.
  const auto line = [](const std::string& events, std::size_t counted) {
    // For example, no events give "*", one event gives "3:1 *", and two give "3:1 7:1".
    return (counted == 0 ? "*" : counted == 1 ? events + " *" : events) + "\n";
  };
  for (std::size_t r = 0; r < runs.size(); ++r) {
    const RunEvents& run = runs[r];
    const std::vector<std::size_t> places = studyPlaces(run, study);
    std::vector<std::string> lines(count), marriedLines(count);
    for (const RunEvent& event : run.events) {
      const std::size_t place = places[event.condition];
      ConditionCount& counted = result.counts[place][r];
      if (beforeZero(run, event)) {
        ++counted.beforeZero;
        continue;
      }
      // Keyed on events already written in this run's line, so each line's first event has no
      // leading space and skipped early events add none.
      const std::string_view separator = counted.events > 0 ? " " : "";
      std::string& plain = lines[place];
      plain += separator;
      run.appendOnsetText(plain, event);
      plain += ':';
      run.appendDurationText(plain, event);
      // An empty file name marks a condition without modulators. Its married line stays empty and
      // is never written.
      if (modulators != nullptr && !modulators->fileNames[place].empty()) {
        std::string& modulated = marriedLines[place];
        modulated += separator;
        run.appendOnsetText(modulated, event);
        appendAmplitudes(modulated, place);
        modulated += ':';
        run.appendDurationText(modulated, event);
      }
      ++counted.events;
    }
    for (std::size_t c = 0; c < count; ++c) {
      texts[c] += line(lines[c], result.counts[c][r].events);
      married[c] += line(marriedLines[c], result.counts[c][r].events);
    }
  }
  std::vector<ListRow> list;
  for (std::size_t c = 0; c < count; ++c) {
    result.files.push_back({prefix + "_" + study.fileNames[c] + ".1D", std::move(texts[c])});
    ListRow row{result.files.back().name, c, {}, {""}};
    for (std::size_t r = 0; r < runs.size(); ++r) {
      row.count.events += result.counts[c][r].events;
      row.count.beforeZero += result.counts[c][r].beforeZero;
      // For example, per-run counts 3, 0, 2 give "3 0 2".
      row.extra[0] += (r > 0 ? " " : "") + std::to_string(result.counts[c][r].events);
    }
    list.push_back(std::move(row));
  }
  if (modulators == nullptr) {
    result.files.push_back({prefix + "_afni_conditions.tsv", listTsv(study, {"events_per_run"}, list)});
    return result;
  }
  for (std::size_t c = 0; c < count; ++c) {
    list[c].extra.push_back("n/a");
    if (modulators->fileNames[c].empty()) continue;
    result.files.push_back({prefix + "_" + modulators->fileNames[c] + ".1D", std::move(married[c])});
    std::vector<std::string> names;
    for (const std::size_t m : modulators->carried[c]) names.push_back(modulators->names[m]);
    // The _AM row copies the plain row's counts and events_per_run, then swaps in its own file
    // name and the modulator names. These rows come after all plain rows, in the same order as
    // their files.
    ListRow row = list[c];
    row.file = result.files.back().name;
    row.extra.back() = joinedBy(names, ',');
    list.push_back(std::move(row));
  }
  result.files.push_back({prefix + "_afni_conditions.tsv", listTsv(study, {"events_per_run", "modulators"}, list)});
  return result;
}

SpmRunFile spmRunFile(const RunEvents& run, const StudyConditions& study, const std::string& stem,
                      const SpmModulators* modulators) {
  const std::vector<std::size_t> places = studyPlaces(run, study);
  std::vector<MatCondition> byPlace(study.names.size());
  std::vector<std::size_t> runCondition(study.names.size());  // the run's own place of each condition it has
  // Maps a study place back to the run's own index. Places the run lacks stay 0, but they are only
  // read for conditions that have onsets, which the run must have.
  for (std::size_t c = 0; c < places.size(); ++c) runCondition[places[c]] = c;
  SpmRunFile result;
  for (const RunEvent& event : run.events) {
    MatCondition& condition = byPlace[places[event.condition]];
    condition.onsets.push_back(run.onsetSeconds(event));
    condition.durations.push_back(run.durationSeconds(event));
    // Early events stay in the file and are only counted.
    if (beforeZero(run, event)) ++result.beforeZero;
    ++result.events;
  }
  std::vector<MatCondition> written;
  MatModulators pmod;
  for (std::size_t c = 0; c < byPlace.size(); ++c) {
    // SPM refuses a condition without onsets, so it is listed in leftOut instead of being written.
    if (byPlace[c].onsets.empty()) {
      result.leftOut.push_back(study.names[c]);
      continue;
    }
    byPlace[c].name = study.names[c];
    result.written.push_back(study.names[c]);
    written.push_back(std::move(byPlace[c]));
    if (modulators == nullptr) continue;
    // One pmod element per written condition, so pmod stays aligned with written.
    pmod.emplace_back();
    // The SPM modulators are indexed by the run's own condition index, not the study place.
    const std::size_t own = runCondition[c];
    for (std::size_t k = 0; k < modulators->carried.at(own).size(); ++k) {
      MatModulator modulator{modulators->names[modulators->carried[own][k]], {}};
      for (const ExactDecimal& value : modulators->values[own][k].values) {
        modulator.values.push_back(value.nearestDouble());
      }
      pmod.back().push_back(std::move(modulator));
    }
  }
  // Without modulators, no pmod is passed.
  result.file = {stem + "_conditions.mat", multipleConditionsMatFile(written, modulators ? &pmod : nullptr)};
  return result;
}

}  // namespace stimloom
