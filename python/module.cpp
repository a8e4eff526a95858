// stimloom._core: the compiled half of the Python package. It reads and
// times runs with the console's own loaders, hands the BIDS columns over as
// arrays (numbers as float64, texts as category codes and their levels), and
// runs export and check as the program does. The GIL is let go while a file
// is read or a design computed. stimloom/__init__.py makes the DataFrames.

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>
#include <stdio.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "console/bids_command.h"
#include "console/check_command.h"
#include "console/export_command.h"
#include "console/file_output.h"
#include "console/run_inputs.h"
#include "design/check_report.h"
#include "export/bids_events.h"
#include "export/modulators.h"
#include "log/log_facts.h"
#include "run/study.h"
#include "stimloom_version.h"
#include "util/decimal.h"

namespace py = pybind11;

namespace {

// A content the programs refuse, with their message: stimloom.Error.
struct Refusal : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// ---- Options as the Python layer hands them over ----------------------------

struct RunArguments {
  std::optional<bool> subjectColumn;
  std::string zero = "first-pulse";
  std::int32_t dummyVolumes = 0;
  std::optional<std::string> pulseCode;
  std::string durationRule = "logged";
  std::vector<std::string> eventTypes;
  std::string conditions;
};

console::RunChoices runChoices(const RunArguments& given, std::vector<std::string> inputs) {
  console::RunChoices choices;
  choices.subjectColumn = given.subjectColumn;
  choices.zeroAtFirstPulse = given.zero != "log";
  choices.dummyVolumes = given.dummyVolumes;
  choices.pulseCode = given.pulseCode;
  choices.durationRule = given.durationRule == "1"   ? console::DurationChoice::kUntilNextEvent
                         : given.durationRule == "2" ? console::DurationChoice::kOwnDuration
                                                     : console::DurationChoice::kLogged;
  choices.eventTypes = given.eventTypes;
  choices.conditionsPath = given.conditions;
  choices.inputs = std::move(inputs);
  return choices;
}

// ---- Columns ------------------------------------------------------------------

// A vector handed to numpy without a copy: the array owns it.
template <typename T>
py::array_t<T> arrayOf(std::vector<T>&& values) {
  auto* owned = new std::vector<T>(std::move(values));
  py::capsule free(owned, [](void* pointer) { delete static_cast<std::vector<T>*>(pointer); });
  return py::array_t<T>({owned->size()}, {sizeof(T)}, owned->data(), free);
}

// A text column as categories: each row's place among `levels`, -1 for n/a.
struct TextColumn {
  std::vector<std::int32_t> codes;
  std::vector<std::string> levels;
};

// Levels as the events file writes them (tsvField): names that become the
// same field share a level, and one written "n/a" is missing.
class LevelTable {
 public:
  std::int32_t placeOf(std::string_view name) {
    std::string field = stimloom::tsvField(name);
    if (field == "n/a") return -1;
    const auto [found, added] = places_.try_emplace(field, static_cast<std::int32_t>(levels_.size()));
    if (added) levels_.push_back(std::move(field));
    return found->second;
  }
  std::vector<std::string> take() { return std::move(levels_); }

 private:
  std::unordered_map<std::string, std::int32_t> places_;
  std::vector<std::string> levels_;
};

// `names` (a run's table of conditions, codes or types) as levels, and the
// place of each name among them.
std::vector<std::int32_t> placesOf(const std::vector<std::string>& names, LevelTable& table) {
  std::vector<std::int32_t> places;
  places.reserve(names.size());
  for (const std::string& name : names) places.push_back(table.placeOf(name));
  return places;
}

// A numeric column's cell as the modulators read it; NaN for n/a and for a
// value that is no finite number.
double numberOf(const std::optional<std::string_view>& text) {
  const auto number = text ? stimloom::ExactDecimal::parse(*text) : std::nullopt;
  const double value = number ? number->nearestDouble() : std::numeric_limits<double>::quiet_NaN();
  return std::isfinite(value) ? value : std::numeric_limits<double>::quiet_NaN();
}

// The columns of one run, built without the GIL.
struct RunColumns {
  std::vector<std::string> names;
  std::vector<std::vector<double>> numbers;  // by name, for the numeric columns
  std::vector<TextColumn> texts;             // by name, for the others
  std::vector<bool> numeric;
  std::vector<std::string> warnings;
  std::string layout;
  std::string pulses;
  std::size_t pulseCount = 0;
  double zeroSeconds = 0;
  bool timedFromLogZero = false;
};

void addNumbers(RunColumns& columns, std::string name, std::vector<double>&& values) {
  columns.names.push_back(std::move(name));
  columns.numeric.push_back(true);
  columns.numbers.push_back(std::move(values));
  columns.texts.emplace_back();
}

void addText(RunColumns& columns, std::string name, TextColumn&& values) {
  columns.names.push_back(std::move(name));
  columns.numeric.push_back(false);
  columns.numbers.emplace_back();
  columns.texts.push_back(std::move(values));
}

// A table's places for every event: `place` gives an event's entry in the table, if any.
template <typename Place>
TextColumn tableColumn(const stimloom::RunEvents& run, const std::vector<std::string>& names, Place place) {
  LevelTable table;
  const std::vector<std::int32_t> places = placesOf(names, table);
  TextColumn column;
  column.codes.reserve(run.events.size());
  for (const stimloom::RunEvent& event : run.events) {
    const std::optional<std::uint32_t> at = place(event);
    column.codes.push_back(at ? places[*at] : -1);
  }
  column.levels = table.take();
  return column;
}

// The modulator `name` centred on each condition's mean over its events from
// time zero on, as FSL's files hold it; NaN where a condition has none.
std::vector<double> modulation(const std::vector<stimloom::RunEvents>& runs, const std::string& source,
                               const std::string& name, std::vector<std::string>& warnings) {
  if (const std::string refusal = stimloom::modulatorRefusal(runs, {name}); !refusal.empty()) {
    throw Refusal(source + ": modulator: " + refusal);
  }
  const stimloom::StudyConditions study = stimloom::studyConditions(runs);
  const stimloom::FslModulators modulators = stimloom::fslModulators(runs, {source}, study, {name});
  warnings.insert(warnings.end(), modulators.warnings.begin(), modulators.warnings.end());
  const auto events = stimloom::eventsByCondition(runs[0], &study, true);
  std::vector<double> values(runs[0].events.size(), std::numeric_limits<double>::quiet_NaN());
  for (std::size_t f = 0; f < modulators.files.size(); ++f) {
    const std::optional<stimloom::ModulatorValues>& scope = modulators.values[0][f];
    if (!scope) continue;
    const std::vector<std::size_t>& held = events[modulators.files[f].condition];
    for (std::size_t k = 0; k < held.size() && k < scope->values.size(); ++k) {
      values[held[k]] = (scope->values[k] - scope->mean).nearestDouble();
    }
  }
  return values;
}

RunColumns readRun(const std::string& path, const RunArguments& arguments,
                   const std::optional<std::string>& modulator) {
  const console::RunChoices choices = runChoices(arguments, {path});
  std::string error;
  const auto settings = console::runSettings(choices, error);
  if (!settings) throw Refusal(error);
  std::optional<console::LoadedRun> loaded = console::loadRun(path, choices, *settings, false, error);
  if (!loaded) throw Refusal(error);
  if (!loaded->keptNothing.empty()) throw Refusal(loaded->keptNothing);
  const stimloom::RunEvents& run = loaded->events;

  RunColumns columns;
  columns.warnings = std::move(loaded->warnings);
  columns.layout = loaded->layout;
  columns.pulses = stimloom::pulseSummary(run);
  columns.pulseCount = run.pulseCheck ? run.pulseCheck->count : 0;
  columns.zeroSeconds = run.zero / 10000.0;
  columns.timedFromLogZero = loaded->noPulseForZero;

  std::vector<double> onsets, durations;
  onsets.reserve(run.events.size());
  durations.reserve(run.events.size());
  for (const stimloom::RunEvent& event : run.events) {
    onsets.push_back(run.onsetSeconds(event));
    durations.push_back(run.durationSeconds(event));
  }
  addNumbers(columns, "onset", std::move(onsets));
  addNumbers(columns, "duration", std::move(durations));
  addText(columns, "trial_type", tableColumn(run, run.conditions, [](const stimloom::RunEvent& event) {
            return std::optional<std::uint32_t>(event.condition);
          }));
  addText(columns, "value", tableColumn(run, run.codes, [](const stimloom::RunEvent& event) { return event.code; }));
  addText(columns, "event_type",
          tableColumn(run, run.types, [](const stimloom::RunEvent& event) { return event.type; }));
  for (const stimloom::EventColumn& column : run.columns) {
    if (column.numeric) {
      std::vector<double> values;
      values.reserve(column.cells.size());
      for (std::size_t row = 0; row < column.cells.size(); ++row) values.push_back(numberOf(column.value(row)));
      addNumbers(columns, column.name, std::move(values));
      continue;
    }
    // A column holds few distinct values (outcomes, responses): each is made a field once.
    LevelTable table;
    std::unordered_map<std::string_view, std::int32_t> placeOfValue;
    TextColumn text;
    text.codes.reserve(column.cells.size());
    for (std::size_t row = 0; row < column.cells.size(); ++row) {
      const std::optional<std::string_view> value = column.value(row);
      if (!value) {
        text.codes.push_back(-1);
        continue;
      }
      const auto [found, added] = placeOfValue.try_emplace(*value, 0);
      if (added) found->second = table.placeOf(*value);
      text.codes.push_back(found->second);
    }
    text.levels = table.take();
    addText(columns, column.name, std::move(text));
  }
  if (modulator) {
    // The writers take a study: the run is its one run, moved there as nothing reads it after.
    std::vector<stimloom::RunEvents> runs;
    runs.push_back(std::move(loaded->events));
    addNumbers(columns, "modulation", modulation(runs, path, *modulator, columns.warnings));
  }
  return columns;
}

py::dict readLog(const std::string& path, const RunArguments& arguments, const std::optional<std::string>& modulator) {
  RunColumns columns;
  {
    py::gil_scoped_release free;
    columns = readRun(path, arguments, modulator);
  }
  py::list names, data;
  for (std::size_t c = 0; c < columns.names.size(); ++c) {
    names.append(columns.names[c]);
    if (columns.numeric[c]) {
      data.append(arrayOf(std::move(columns.numbers[c])));
    } else {
      data.append(py::make_tuple(arrayOf(std::move(columns.texts[c].codes)), py::cast(columns.texts[c].levels)));
    }
  }
  py::dict result;
  result["names"] = names;
  result["columns"] = data;
  result["warnings"] = columns.warnings;
  result["layout"] = columns.layout;
  result["pulses"] = columns.pulses;
  result["pulse_count"] = columns.pulseCount;
  result["zero_seconds"] = columns.zeroSeconds;
  result["timed_from_log_zero"] = columns.timedFromLogZero;
  return result;
}

// ---- What a log says of itself ------------------------------------------------

struct Facts {
  stimloom::LogFacts facts;
  std::size_t pulses = 0;
  std::vector<stimloom::TypeCount> types;
};

Facts factsOf(const std::string& path) {
  const console::RunChoices choices = runChoices(RunArguments{}, {path});
  std::string error;
  const auto settings = console::runSettings(choices, error);
  if (!settings) throw Refusal(error);
  // Read as export reads it, from the log's own zero when it has no pulse.
  const std::optional<console::LoadedRun> run = console::loadRun(path, choices, *settings, true, error);
  if (!run) throw Refusal(error);
  if (run->fromProtocol) throw Refusal(path + ": a saved protocol, not a log: it says nothing of itself");
  Facts facts;
  facts.facts = console::logFactsOfFile(path);
  facts.pulses = run->events.pulseCheck ? run->events.pulseCheck->count : 0;
  facts.types = run->events.typesHeld;
  return facts;
}

py::dict logFacts(const std::string& path) {
  Facts read;
  {
    py::gil_scoped_release free;
    read = factsOf(path);
  }
  const auto text = [](const std::string& value) { return value.empty() ? py::object(py::none()) : py::str(value); };
  py::dict facts;
  facts["subject"] = text(read.facts.subject);
  facts["subject_from"] = text(read.facts.subjectFrom);
  facts["task"] = text(read.facts.task);
  facts["task_from"] = text(read.facts.taskFrom);
  facts["scenario"] = text(read.facts.scenario);
  if (const auto& when = read.facts.written) {
    facts["written"] =
        py::module_::import("datetime")
            .attr("datetime")(when->year, when->month, when->day, when->hour, when->minute, when->second);
  } else {
    facts["written"] = py::none();
  }
  facts["version"] = text(read.facts.softwareVersion);
  facts["pulses"] = read.pulses;
  py::dict types;
  for (const stimloom::TypeCount& type : read.types) {
    if (type.events > 0) types[py::str(type.type)] = type.events;  // the pulses' type holds no row
  }
  facts["event_types"] = types;
  return facts;
}

// ---- The commands, their lines caught ---------------------------------------

// A stream in memory for a command's lines.
class CaughtLines {
 public:
  CaughtLines() : file_(open_memstream(&text_, &size_)) {
    if (file_ == nullptr) throw std::bad_alloc();
  }
  ~CaughtLines() {
    if (file_ != nullptr) std::fclose(file_);
    std::free(text_);
  }
  CaughtLines(const CaughtLines&) = delete;
  CaughtLines& operator=(const CaughtLines&) = delete;
  std::FILE* file() { return file_; }
  std::string text() {
    std::fflush(file_);
    return std::string(text_, size_);
  }

 private:
  char* text_ = nullptr;
  std::size_t size_ = 0;
  std::FILE* file_;
};

console::ExportFormat formatOf(const std::string& format) {
  if (format == "bids") return console::ExportFormat::kBids;
  if (format == "fsl") return console::ExportFormat::kFsl;
  if (format == "afni") return console::ExportFormat::kAfni;
  if (format == "spm") return console::ExportFormat::kSpm;
  throw py::value_error("format needs bids, fsl, afni or spm, not " + format);
}

// A command run as the program runs it: its status, the lines it prints (the
// summary, then the warnings and failures) and the files it wrote, in order.
py::tuple runCommand(int (*command)(const console::Options&, std::FILE*, std::FILE*), const console::Options& options) {
  CaughtLines said, warned;
  int status = 0;
  std::vector<std::string> written;
  {
    py::gil_scoped_release free;
    console::WrittenFiles recorder;
    status = command(options, said.file(), warned.file());
    written = recorder.paths();
  }
  return py::make_tuple(status, said.text(), warned.text(), written);
}

py::tuple exportRuns(const std::vector<std::string>& inputs, const std::string& format, const std::string& out,
                     const RunArguments& arguments, const std::vector<std::string>& modulators,
                     const std::string& prefix) {
  console::Options options;
  options.command = console::Command::kExport;
  options.run = runChoices(arguments, inputs);
  options.run.outDir = out;
  options.format = formatOf(format);
  options.modulators = modulators;
  options.prefix = prefix;
  return runCommand(console::exportRuns, options);
}

// stimloom bids --from-plan: the rows of `fromPlan` written and checked, as
// runCommand gives them.
py::tuple bidsApply(const std::string& root, const RunArguments& arguments, bool overwrite, const std::string& fromPlan,
                    const std::vector<std::string>& modulators, const std::string& report) {
  console::Options options;
  options.run = runChoices(arguments, {});
  options.bids.root = root;
  options.bidsCommand.overwrite = overwrite;
  options.bidsCommand.fromPlan = fromPlan;
  options.modulators = modulators;
  options.check.reportPath = report;
  return runCommand(console::bidsRuns, options);
}

// The plan of stimloom bids: its rows' cells as the plan file holds them,
// paths as they are, and its lines; None for the rows when no plan could be
// made. The warnings and the failure as the program prints them.
py::tuple bidsPlanRows(const std::vector<std::string>& inputs, const std::string& root, const RunArguments& arguments,
                       const std::string& subject, const std::string& session, const std::string& task,
                       bool overwrite) {
  console::Options options;
  options.run = runChoices(arguments, inputs);
  options.bids.root = root;
  options.bids.subject = subject;
  options.bids.session = session;
  options.bids.task = task;
  options.bidsCommand.overwrite = overwrite;
  CaughtLines warned;
  std::optional<std::vector<console::PlanRow>> rows;
  {
    py::gil_scoped_release free;
    rows = console::bidsPlan(options, warned.file());
  }
  if (!rows) return py::make_tuple(py::none(), py::list(), warned.text());
  py::list cells, lines;
  for (const console::PlanRow& row : *rows) {
    cells.append(py::cast(console::planCells(row, std::nullopt)));
    lines.append(console::planLine(row));
  }
  return py::make_tuple(cells, lines, warned.text());
}

// A study checked, held for its figures and its report.
struct CheckResult {
  console::CheckedStudy study;
  std::string warnings;
};

py::list findingsOf(const CheckResult& result) {
  py::list rows;
  for (const stimloom::Finding& finding : result.study.check.findings) {
    rows.append(py::make_tuple(finding.run, stimloom::severityName(finding.severity), finding.text));
  }
  return rows;
}

py::list designsOf(const CheckResult& result) {
  py::list designs;
  for (const stimloom::RunDesign& design : result.study.check.designs) {
    py::dict row;
    row["run"] = design.source;
    row["tr"] = design.tr;
    row["tr_from"] = design.trFrom;
    row["scans"] = design.scans;
    row["scans_from"] = design.scansFrom;
    row["skipped"] = design.skipped;
    row["conditions"] = design.matrix.conditions;
    row["outside_the_scan"] = design.matrix.outsideTheScan;
    row["rank"] = design.figures.rank;
    row["vif"] = design.figures.vif;
    row["efficiency"] = design.figures.efficiency;
    row["aliased"] = design.figures.aliased;
    row["correlation"] = design.figures.correlation;
    row["condition_number"] = design.figures.conditionNumber;
    designs.append(row);
  }
  return designs;
}

std::unique_ptr<CheckResult> checkRuns(const std::vector<std::string>& inputs, const RunArguments& arguments,
                                       const std::vector<std::string>& bold, std::optional<double> tr, double highPass,
                                       double vifLimit) {
  console::Options options;
  options.command = console::Command::kCheck;
  options.run = runChoices(arguments, inputs);
  options.check.bold = bold;
  options.check.tr = tr;
  options.check.highPass = highPass;
  options.check.vifLimit = vifLimit;
  CaughtLines warned;
  std::optional<console::CheckedStudy> study;
  {
    py::gil_scoped_release free;
    study = console::checkedStudy(options, warned.file());
  }
  if (!study) {
    // The one line said, without the program's name and the line end.
    std::string said = warned.text();
    const std::string name = std::string(console::programName(options.program)) + ": ";
    if (said.starts_with(name)) said.erase(0, name.size());
    while (!said.empty() && said.back() == '\n') said.pop_back();
    throw Refusal(said);
  }
  auto result = std::make_unique<CheckResult>();
  result->study = std::move(*study);
  result->warnings = warned.text();
  return result;
}

}  // namespace

PYBIND11_MODULE(_core, module) {
  module.doc() = "stimloom's compiled core; use the functions of the stimloom package";
  module.attr("__version__") = STIMLOOM_VERSION;
  py::register_exception<Refusal>(module, "Error", PyExc_ValueError);

  py::class_<RunArguments>(module, "RunArguments")
      .def(py::init<>())
      .def_readwrite("subject_column", &RunArguments::subjectColumn)
      .def_readwrite("zero", &RunArguments::zero)
      .def_readwrite("dummy_volumes", &RunArguments::dummyVolumes)
      .def_readwrite("pulse_code", &RunArguments::pulseCode)
      .def_readwrite("duration_rule", &RunArguments::durationRule)
      .def_readwrite("event_types", &RunArguments::eventTypes)
      .def_readwrite("conditions", &RunArguments::conditions);

  module.def("read_log", &readLog, py::arg("path"), py::arg("arguments"), py::arg("modulator"),
             "The BIDS columns of one run: names, arrays (float64, or int32 codes with their levels) and facts.");
  module.def("bids_apply", &bidsApply, py::arg("root"), py::arg("arguments"), py::arg("overwrite"),
             py::arg("from_plan"), py::arg("modulators"), py::arg("report"),
             "Runs stimloom bids --from-plan: its status, its plan and summary lines, its warnings and failures, "
             "the files written.");
  module.def("bids_plan", &bidsPlanRows, py::arg("inputs"), py::arg("root"), py::arg("arguments"), py::arg("subject"),
             py::arg("session"), py::arg("task"), py::arg("overwrite"),
             "The plan of stimloom bids: its rows' cells (or None), its lines, its warnings and failures.");
  module.def("log_facts", &logFacts, py::arg("path"), "What a log says of itself: subject, task, scenario, ...");
  module.def("export", &exportRuns, py::arg("inputs"), py::arg("format"), py::arg("out"), py::arg("arguments"),
             py::arg("modulators"), py::arg("prefix"),
             "Runs stimloom export: its status, its summary lines, its warnings and failures, the files written.");

  py::class_<CheckResult>(module, "CheckResult")
      .def_property_readonly("lines",
                             [](const CheckResult& result) { return stimloom::checkLines(result.study.check); })
      .def_property_readonly("findings", &findingsOf)
      .def_property_readonly("designs", &designsOf)
      .def_property_readonly("warnings", [](const CheckResult& result) { return result.warnings; })
      .def_property_readonly("has_errors", [](const CheckResult& result) { return result.study.check.hasErrors(); })
      .def("report_html", [](const CheckResult& result) {
        py::gil_scoped_release free;
        return stimloom::checkReportHtml(result.study.runs, result.study.check, result.study.checking);
      });
  module.def("check", &checkRuns, py::arg("inputs"), py::arg("arguments"), py::arg("bold"), py::arg("tr"),
             py::arg("high_pass"), py::arg("vif_limit"), "Runs stimloom check's loading and checking.");
}
