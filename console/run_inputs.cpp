/*
 * Loads each input of a console command as a run of events and collects what the command says
 * about it. A saved protocol and a log are told apart by their first bytes. forEachRun drives the
 * work: loadRun reads each input with the settings that runSettings made once, its warnings are
 * said, and its event types and condition-row use are added to totals. A run whose choices keep
 * nothing is refused before `use` sees it. After the last input, it warns of listed types no input
 * held and of rows that won no event.
 */
#include "console/run_inputs.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "console/file_output.h"
#include "console/messages.h"
#include "console/native_path.h"
#include "console/protocol_file.h"
#include "log/presentation_log.h"
#include "run/log_run.h"
#include "run/protocol_run.h"
#include "run/run_input.h"
#include "util/decimal.h"
#include "util/file_blocks.h"
#include "util/file_names.h"

namespace console {
namespace {

// The reader's lines that name a place in the file ("run1.log:57: ..."): the
// events it left out, and why. Its failure line, which names the file, is
// reported by the failure itself.
class PlacedLines final : public stimloom::LineSink {
 public:
  // The prefix is the input followed by ':'. Lines without it, such as the reader's failure line,
  // are dropped.
  explicit PlacedLines(std::string prefix) : prefix_(std::move(prefix)) {}
  std::vector<std::string> lines;
  void line(const char* text) override {
    if (std::string_view(text).starts_with(prefix_)) lines.emplace_back(text);
  }
  using LineSink::line;

 private:
  std::string prefix_;
};

// "a, b, c and 5 more": at most `shown` of `items`, the rest counted.
std::string someOf(const std::vector<std::string>& items, std::size_t shown) {
  std::string text;
  // For example, items {a, b, c, d} with shown 2 give "a, b and 2 more".
  for (std::size_t i = 0; i < items.size() && i < shown; ++i) text += (i == 0 ? "" : ", ") + items[i];
  if (items.size() > shown) text += " and " + std::to_string(items.size() - shown) + " more";
  return text;
}

constexpr std::size_t kNamesShown = 8;

std::string joinedByCommas(const std::vector<std::string>& items) {
  std::string text;
  // Commas without spaces, unlike someOf: the list is quoted as an --event-types value.
  for (const std::string& item : items) text += (text.empty() ? "" : ",") + item;
  return text;
}

// A log whose events the user's choices drop, every one: what it holds, by
// event type, and what the choices matched.
std::string logKeptNothing(const LoadedRun& run, const RunChoices& choices) {
  const stimloom::RunEvents& events = run.events;
  // Only a run that kept no event at all is described; an empty text means there is nothing to
  // refuse.
  if (!events.events.empty()) return "";
  std::vector<std::string> held;
  bool typeLeftOut = false;
  for (const stimloom::TypeCount& type : events.typesHeld) {
    if (type.events == 0) continue;
    held.push_back(std::to_string(type.events) + " " + type.type);
    // Set when a type the log holds is not among the types exported.
    typeLeftOut |= std::find(events.types.begin(), events.types.end(), type.type) == events.types.end();
  }
  // --event-types is blamed only when it was given and left a type out; the conditions file only
  // when it dropped events. An empty run that neither explains is not refused here.
  const bool byTypes = !choices.eventTypes.empty() && typeLeftOut;
  const bool byConditions = !choices.conditionsPath.empty() && events.leftOutByConditions > 0;
  if (!byTypes && !byConditions) return "";
  std::string text = run.input + ": the choices keep none of its events: it holds " + someOf(held, held.size()) + "; ";
  // If no event reached the conditions file, the types dropped them all.
  if (events.leftOutByConditions == 0) {
    return text + "--event-types " + joinedByCommas(choices.eventTypes) + " matches none of them";
  }
  // Otherwise the types let these events through and no conditions row matched them; the default
  // type list is named when no types were given.
  const std::string kept =
      choices.eventTypes.empty()
          ? "the event types exported by default (" + someOf(events.types, events.types.size()) + ") keep "
          : "--event-types " + joinedByCommas(choices.eventTypes) + " keeps ";
  return text + kept + countOf(events.leftOutByConditions, "event", "events") + " (codes " +
         someOf(events.codes, kNamesShown) + "), and no row of " + choices.conditionsPath + " matches them";
}

// A protocol whose intervals the conditions file drops, every one.
std::string protocolKeptNothing(const LoadedRun& run, const std::vector<std::string>& names,
                                const RunChoices& choices) {
  // Refused only when it kept nothing and the conditions file dropped some intervals.
  if (!run.events.events.empty() || run.events.leftOutByConditions == 0) return "";
  return run.input + ": the choices keep none of its intervals: it holds " +
         countOf(run.events.leftOutByConditions, "interval", "intervals") + " in " +
         countOf(names.size(), "condition", "conditions") + " (" + someOf(names, kNamesShown) + "), and no row of " +
         choices.conditionsPath + " matches them";
}

}  // namespace

LogLayout logLayout(std::string_view start, std::optional<bool> asked) {
  const auto header = stimloom::findColumnHeader(start);
  // said starts empty and is filled for each way the layout was decided.
  LogLayout layout{stimloom::decideLayout(header, asked), ""};
  const char* const subject = layout.decision.hasSubjectColumn ? "a Subject column" : "no Subject column";
  switch (layout.decision.by) {
    case stimloom::LayoutDecision::By::kAnswer:
      layout.said = std::string(subject) + " (as asked)";
      break;
    case stimloom::LayoutDecision::By::kHeader:
      // When an answer was asked but the header decided, the text notes that the answer was
      // overruled.
      layout.said = std::string(subject) + " (its column header, line " + std::to_string(header->line) +
                    (asked ? ", not as asked)" : ")");
      break;
    case stimloom::LayoutDecision::By::kNothing:
      layout.said = std::string(subject) + " (it has no column header line)";
      break;
  }
  return layout;
}

LogLayout logLayoutOfFile(const std::string& path, std::optional<bool> asked) {
  // Only the file's first kFileStartBytes are read to decide the layout.
  return logLayout(readFileStart(path, stimloom::kFileStartBytes), asked);
}

std::optional<RunSettings> runSettings(const RunChoices& choices, std::string& error) {
  RunSettings settings;
  // Any other DurationChoice maps to kLogged.
  settings.options.durationRule =
      choices.durationRule == DurationChoice::kUntilNextEvent ? stimloom::DurationRule::kUntilNextEvent
      : choices.durationRule == DurationChoice::kOwnDuration  ? stimloom::DurationRule::kOwnDuration
                                                              : stimloom::DurationRule::kLogged;
  settings.options.zero = choices.zeroAtFirstPulse ? stimloom::TimeZero::kFirstPulse : stimloom::TimeZero::kLog;
  settings.options.dummyVolumes = choices.dummyVolumes;
  settings.options.pulseCode = choices.pulseCode;
  // Left unset when none are given, so the type list that RunOptions holds by default applies.
  if (!choices.eventTypes.empty()) settings.options.eventTypes = choices.eventTypes;
  if (!choices.conditionsPath.empty()) {
    // The conditions file is read and parsed once, for every input, and a failure here stops the
    // command before any input is read.
    const auto text = readWholeFile(choices.conditionsPath, error);
    if (!text) return std::nullopt;
    settings.conditions = stimloom::ConditionMap::parse(*text, choices.conditionsPath, error);
    if (!settings.conditions) return std::nullopt;
  }
  return settings;
}

std::optional<LoadedRun> loadRun(const std::string& input, const RunChoices& choices, const RunSettings& settings,
                                 bool logZeroWithoutPulse, std::string& error) {
  LoadedRun run;
  run.input = input;
  run.stem = stimloom::fileNameFromPath(input, true, false).value_or("");
  stimloom::RunOptions options = settings.options;
  // options points into settings' conditions map, so settings must outlive every use of options.
  options.conditions = settings.conditions ? &*settings.conditions : nullptr;

  // Checked before the start is read, so a folder or a device gets a message naming what it should
  // have been, not the one of an empty start.
  if (const auto kind = notAFile(input)) {
    error = input + (*kind == NotAFile::kFolder
                         ? ": is a folder, not a log or a protocol"
                         : ": is not a file but a device or a pipe, so it is not a log or a protocol");
    return std::nullopt;
  }
  const std::string start = readFileStart(input, stimloom::kFileStartBytes);
  // The kind is taken from the file's first bytes, whatever its name says.
  if (stimloom::inputKindOf(start) == stimloom::InputKind::kSavedProtocol) {
    run.fromProtocol = true;
    const auto text = readProtocolText(input, error);
    if (!text) return std::nullopt;
    auto loaded = stimloom::runEventsOfSavedProtocol(*text, options, input, error);
    if (!loaded) return std::nullopt;
    run.events = std::move(loaded->run);
    run.warnings = run.events.warnings;
    run.keptNothing = protocolKeptNothing(run, loaded->conditionsHeld, choices);
    return run;
  }

  stimloom::LogReadOptions read;
  read.pulseCode = choices.pulseCode;
  read.trace = false;
  read.keptTypes = settings.options.eventTypes;
  read.trialFacts = true;
  // A summary of video events is asked for only when durations are taken from the log.
  read.videoSummary = settings.options.durationRule == stimloom::DurationRule::kLogged;
  const LogLayout layout = logLayout(start, choices.subjectColumn);
  read.hasSubjectColumn = layout.decision.hasSubjectColumn;
  run.layout = layout.said;
  PlacedLines placed(input + ":");
  std::optional<stimloom::RunEvents> events;
  {
    // The log is given up as soon as its run is made, before anything else is.
    const stimloom::PresentationLog log = stimloom::readPresentationLogFile(input, read, placed);
    if (log.readFailed) {
      error = log.failure;
      return std::nullopt;
    }
    events = stimloom::runEventsOfLog(log, options, input, error);
    // Retried from the log's own zero only when the caller allows it and the log holds no pulse;
    // if the retry fails too, the run is not returned.
    if (!events && logZeroWithoutPulse && log.Pulses.empty()) {
      options.zero = stimloom::TimeZero::kLog;
      events = stimloom::runEventsOfLog(log, options, input, error);
      run.noPulseForZero = true;
    }
    run.typesFound = log.TypesFound;
  }
  if (!events) return std::nullopt;
  run.events = std::move(*events);
  // The reader's placed lines come first, then the run's own warnings, then the pulse warnings.
  run.warnings = std::move(placed.lines);
  run.warnings.insert(run.warnings.end(), run.events.warnings.begin(), run.events.warnings.end());
  const auto pulses = stimloom::pulseWarnings(run.events, input);
  run.warnings.insert(run.warnings.end(), pulses.begin(), pulses.end());
  run.keptNothing = logKeptNothing(run, choices);
  return run;
}

void addTypesFound(const LoadedRun& run, std::vector<std::string>& typesFound) {
  for (const std::string& type : run.typesFound) {
    // Keeps the order of first sighting and holds no type twice.
    if (std::find(typesFound.begin(), typesFound.end(), type) == typesFound.end()) typesFound.push_back(type);
  }
}

void warnOfEventTypesNotFound(const char* program, const RunChoices& choices,
                              const std::vector<std::string>& typesFound, std::FILE* err) {
  // Types are matched exactly: a listed type that no input holds is most likely misspelt.
  for (const std::string& type : choices.eventTypes) {
    if (std::find(typesFound.begin(), typesFound.end(), type) != typesFound.end()) continue;
    std::string found;
    for (const std::string& each : typesFound) found += (found.empty() ? "" : ", ") + each;
    say(err, "%s: warning: --event-types: no input holds events of type \"%s\"; the types found: %s", program,
        type.c_str(), found.empty() ? "none" : found.c_str());
  }
}

void addRowUse(const LoadedRun& run, std::vector<stimloom::ConditionRowUse>& used) {
  const auto& rows = run.events.rowUse;
  // Rows are counted by their place in the one conditions map that every run shares; the totals
  // grow to the longest list seen.
  if (used.size() < rows.size()) used.resize(rows.size());
  for (std::size_t r = 0; r < rows.size(); ++r) {
    used[r].wins += rows[r].wins;
    // Wins are summed over the inputs; matched holds once any input matched the row.
    used[r].matched = used[r].matched || rows[r].matched;
  }
}

void warnOfRowsWinningNothing(const char* program, const RunChoices& choices, const RunSettings& settings,
                              const std::vector<stimloom::ConditionRowUse>& used, std::FILE* err) {
  if (!settings.conditions) return;
  const auto& rows = settings.conditions->rows();
  for (std::size_t r = 0; r < rows.size() && r < used.size(); ++r) {
    if (used[r].wins > 0) continue;
    const std::string row =
        "the row \"" + stimloom::ConditionMap::describe(rows[r]) + "\" (condition " + rows[r].condition + ")";
    // A row that matched but never won was beaten by earlier rows, which took every event it
    // matched.
    const std::string why = used[r].matched ? row + " wins no event: the rows before it take every event it matches"
                                            : "no event of any input matches " + row;
    say(err, "%s: warning: %s:%s: %s", program, choices.conditionsPath.c_str(), std::to_string(rows[r].line).c_str(),
        why.c_str());
  }
}

std::string typesNotExportedNote(const stimloom::RunEvents& run) {
  std::vector<std::string> left;
  for (const stimloom::TypeCount& type : run.typesHeld) {
    // Types with no events, and types that were exported, are skipped.
    if (type.events == 0 || std::find(run.types.begin(), run.types.end(), type.type) != run.types.end()) continue;
    left.push_back(std::to_string(type.events) + " " + type.type);
  }
  return left.empty() ? "" : "; not exported: " + someOf(left, left.size()) + "; --event-types chooses";
}

int forEachRun(const char* program, const RunChoices& choices, const RunSettings& settings, bool logZeroWithoutPulse,
               const char* verb, std::FILE* err, const std::function<bool(LoadedRun& run, std::string& error)>& use,
               std::vector<std::string>* failed, std::vector<std::string>* refused) {
  int status = 0;
  std::vector<std::string> typesFound;
  std::vector<stimloom::ConditionRowUse> rowUse;
  for (const std::string& input : choices.inputs) {
    std::string error;
    auto run = loadRun(input, choices, settings, logZeroWithoutPulse, error);
    if (run) {
      for (const std::string& warning : run->warnings) say(err, "%s: warning: %s", program, warning.c_str());
      addTypesFound(*run, typesFound);
      addRowUse(*run, rowUse);
      // A refused run makes the status 1 and goes on `refused`, not `failed`; `use` is never
      // called for it.
      if (!run->keptNothing.empty()) {
        say(err, "%s: not %s: %s", program, verb, run->keptNothing.c_str());
        if (refused != nullptr) refused->push_back(input);
        status = 1;
        continue;
      }
    }
    if (!run || !use(*run, error)) {
      say(err, "%s: not %s: %s", program, verb, error.c_str());
      // Only a run that failed to load goes on `failed`; a run that `use` rejects only says its
      // error.
      if (failed != nullptr && !run) failed->push_back(input);
      status = 1;
    }
  }
  // Said after every input, so a type is reported missing only when no input held it.
  warnOfEventTypesNotFound(program, choices, typesFound, err);
  warnOfRowsWinningNothing(program, choices, settings, rowUse, err);
  return status;
}

std::string countOf(std::size_t count, const char* one, const char* many) {
  // For example, countOf(1, "event", "events") gives "1 event", and 0 gives "0 events".
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

std::string outputFolder(const std::string& input, const RunChoices& choices) {
  // A folder given for the output wins over the input's own folder.
  if (!choices.outDir.empty()) return choices.outDir;
#if defined(_WIN32)
  const auto separator = input.find_last_of("\\/");
#else
  const auto separator = input.rfind('/');
#endif
  if (separator == std::string::npos) return ".";
  // "data/run1.log" gives "data", "/run1.log" gives "/", and "run1.log" gives ".".
  return separator == 0 ? input.substr(0, 1) : input.substr(0, separator);
}

bool prepareFolder(const std::string& folder, std::string& error) {
  std::error_code status;
  const std::filesystem::path path = nativePath(folder);
  if (std::filesystem::is_directory(path, status)) return true;
  // A path that exists but is no folder, such as a file, is refused rather than replaced.
  if (std::filesystem::exists(path, status)) {
    error = folder + ": is not a folder";
    return false;
  }
  // Also makes any missing parent folders.
  std::filesystem::create_directories(path, status);
  if (status) {
    error = folder + ": the folder cannot be made: " + status.message();
    return false;
  }
  return true;
}

stimloom::LogFacts logFactsOfFile(const std::string& path) {
  std::string text = readFileStart(path, stimloom::kFileStartBytes);
  // A start that fills the whole buffer may not be the whole file, so the file's last bytes follow
  // after a newline. When the file is shorter than twice the buffer, the two parts overlap.
  if (text.size() == stimloom::kFileStartBytes) text += "\n" + readFileEnd(path, stimloom::kFileStartBytes);
  return stimloom::logFacts(path, text);
}

std::string joinPath(const std::string& folder, const std::string& name) {
  // joinPath(".", "run1.svg") gives "run1.svg", "out" gives "out/run1.svg", and "out/" also gives
  // "out/run1.svg".
  if (folder.empty() || folder == ".") return name;
  const char last = folder.back();
  return last == '/' || last == '\\' ? folder + name : folder + "/" + name;
}

}  // namespace console
